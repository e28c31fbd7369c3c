# The one-sample test's tables for the validation vignette, from the simulation scripts'
# outputs in tools/results/ (one-sample-size.R, one-sample-accuracy.R, one-sample-power.R):
# written as tools/results/one-sample-*.md, which tools/write-tables.R fills into the vignette.
#   Rscript tools/one-sample-tables.R
source(file.path("tools", "results.R"))
md_table <- function(df, header) {
  c(paste0("| ", paste(header, collapse = " | "), " |"),
    paste0("|", paste(rep("---", length(header)), collapse = "|"), "|"),
    apply(df, 1, function(r) paste0("| ", paste(r, collapse = " | "), " |")))
}
pct <- function(x, digits = 2) sprintf(paste0("%.", digits, "f"), 100 * x)
read <- function(name) utils::read.csv(file.path("tools", "results", name), stringsAsFactors = FALSE,
                                       check.names = FALSE)

size <- read("one-sample-size.csv")
write_result("one-sample-size", c(
  md_table(data.frame(size$law, size$n, size$data_sets, pct(size$size_1), pct(size$size_5),
                      pct(size$size_10), ifelse(size$within_2se, "yes", "no")),
           c("law", "n", "data sets", "1 %", "5 %", "10 %", "all within 2 SE")),
  "",
  sprintf(paste("Rows: %d cells; %d with all three levels within 2 standard errors. Known",
                "parameters take the limiting law matched to the exact mean, variance and third",
                "moment; fitted ones the limiting law with the estimation projected out from 30",
                "values, the parametric bootstrap below, drawn until 100 samples reach T1."),
          nrow(size), sum(size$within_2se)),
  if (file.exists(file.path("tools", "results", "one-sample-size-again.csv"))) {
    again <- read("one-sample-size-again.csv")
    c("", "The cells outside 2 standard errors again, on other seeds:", "",
      md_table(data.frame(again$law, again$n, again$data_sets, pct(again$size_1),
                          pct(again$size_5), pct(again$size_10),
                          ifelse(again$within_2se, "yes", "no")),
               c("law", "n", "data sets", "1 %", "5 %", "10 %", "all within 2 SE")))
  }))

if (file.exists(file.path("tools", "results", "one-sample-accuracy.csv"))) {
  acc <- read("one-sample-accuracy.csv")
  worst <- function(col, p) pct(max(abs(acc[[col]][acc$limit_p == p])), 1)
  write_result("one-sample-accuracy", c(
    md_table(data.frame(acc$law, acc$n, format(acc$limit_p), signif(acc$simulated_p, 3),
                        pct(acc$se / acc$simulated_p, 1), pct(acc$relative_error, 1),
                        pct(acc$matched_error, 1), pct(acc$matched3_error, 1)),
             c("law", "n", "limiting-law p", "share of simulated samples", "its relative SE (%)",
               "relative error (%)", "matched to 2 exact moments (%)",
               "to 3, as auto (%)")),
    "",
    sprintf(paste("Over %d cells (%s simulated samples each), the limiting law matched to three",
                  "exact moments (the one `\"auto\"` takes with known parameters): largest relative",
                  "error %s %% at 1e-2, %s %% at 1e-3, %s %% at 1e-4 (median %s %%); matched to two:",
                  "%s, %s and %s %% (median %s %%); the limit alone: %s, %s and %s %%."), nrow(acc),
            format(acc$M[[1]], big.mark = ",", scientific = FALSE),
            worst("matched3_error", 1e-2), worst("matched3_error", 1e-3),
            worst("matched3_error", 1e-4), pct(stats::median(abs(acc$matched3_error)), 1),
            worst("matched_error", 1e-2), worst("matched_error", 1e-3),
            worst("matched_error", 1e-4), pct(stats::median(abs(acc$matched_error)), 1),
            worst("relative_error", 1e-2), worst("relative_error", 1e-3),
            worst("relative_error", 1e-4)),
    if (file.exists(file.path("tools", "results", "one-sample-accuracy-far.csv"))) {
      far <- read("one-sample-accuracy-far.csv")
      c("", "Further out, on more samples:", "",
        md_table(data.frame(far$law, far$n, format(far$limit_p), signif(far$simulated_p, 3),
                            format(far$M, big.mark = ",", scientific = FALSE),
                            pct(far$se / far$simulated_p, 1), pct(far$relative_error, 1),
                            pct(far$matched_error, 1), pct(far$matched3_error, 1)),
                 c("law", "n", "limiting-law p", "share of simulated samples", "samples",
                   "its relative SE (%)", "relative error (%)", "matched to 2 (%)",
                   "to 3, as auto (%)")))
    }))
}

for (kind in c("known", "fitted")) {
  file <- sprintf("one-sample-power-%s.csv", kind)
  if (!file.exists(file.path("tools", "results", file))) next
  power <- read(file)
  tests <- setdiff(names(power), c("parameters", "alternative"))
  body <- data.frame(power$alternative, lapply(power[tests], pct, digits = 1))
  write_result(sprintf("one-sample-power-%s", kind), md_table(body, c("alternative", tests)))
}
