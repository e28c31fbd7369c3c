# Prints "FILE:LINE: NAME is N lines long" for every function of the C++ sources given whose
# definition, from the first line of its head to its closing brace, is longer than `limit`
# lines (awk -v limit=120 -f tools/function-lengths.awk src/*.cpp src/*.h). A function is a
# block opened outside any function whose head (the text since the last ; { or }) ends in a
# parameter list, with qualifiers or a constructor's initialisers after it; the lambdas and
# local classes within a function count as its lines.
function strip_literals(s) {
  gsub(/\\./, "", s)
  gsub(/"[^"]*"/, "\"\"", s)
  gsub(/'[^']*'/, "''", s)
  sub(/\/\/.*/, "", s)
  return s
}
function opens_function(h) {
  gsub(/[ \t]+/, " ", h)
  sub(/^ /, "", h)
  sub(/ $/, "", h)
  if (h ~ /^(if|for|while|switch|catch|do|else|namespace|class|struct|union|enum|extern)([^A-Za-z0-9_]|$)/) return 0
  if (h ~ /=/ && h !~ /operator/) return 0
  return h ~ /\)( (const|noexcept|override|final|mutable))*( ->[^=]*)?$/ || h ~ /\) : .*[)}]$/
}
function name_of(h) {
  sub(/\(.*/, "", h)
  sub(/.*[ \t]/, "", h)
  return h
}
FNR == 1 { depth = 0; in_function = 0; head = ""; head_line = 0; in_comment = 0 }
{
  line = $0
  if (in_comment) {
    if (line !~ /\*\//) next
    sub(/.*\*\//, "", line)
    in_comment = 0
  }
  while (line ~ /\/\*/) {
    if (line ~ /\/\*.*\*\//) {
      sub(/\/\*([^*]|\*+[^*\/])*\*+\//, " ", line)
    } else {
      sub(/\/\*.*/, "", line)
      in_comment = 1
    }
  }
  if (line ~ /^[ \t]*#/) next
  line = strip_literals(line)
  for (i = 1; i <= length(line); i++) {
    c = substr(line, i, 1)
    if (c == "{") {
      if (!in_function && opens_function(head)) {
        in_function = 1
        function_depth = depth
        function_line = head_line
        function_name = name_of(head)
      }
      depth++
      head = ""
      head_line = 0
    } else if (c == "}") {
      depth--
      if (in_function && depth == function_depth) {
        in_function = 0
        if (FNR - function_line + 1 > limit) {
          printf "%s:%d: %s is %d lines long\n", FILENAME, function_line, function_name, FNR - function_line + 1
        }
      }
      head = ""
      head_line = 0
    } else if (c == ";") {
      head = ""
      head_line = 0
    } else if (!in_function) {
      if (head_line == 0 && c !~ /[ \t]/) head_line = FNR
      head = head c
    }
  }
  if (!in_function) head = head " "
}
