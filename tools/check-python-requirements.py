"""Checks that this Python and the packages it imports have the versions that a requirements file
pins (lines NAME==VERSION, and a comment '# python: X.Y.Z'), and exits with status 1, naming each
difference, if they do not.

Usage: python3 tools/check-python-requirements.py tools/kernels-requirements.txt
"""
import importlib
import platform
import re
import sys

path = sys.argv[1]
problems = []
for line in open(path):
    line = line.strip()
    python = re.match(r'#\s*python:\s*(\S+)$', line)
    if python:
        if platform.python_version() != python.group(1):
            problems.append('Python %s, not %s (%s)' % (platform.python_version(), python.group(1), sys.executable))
        continue
    if not line or line.startswith('#'):
        continue
    name, pinned = [part.strip() for part in line.split('==')]
    try:
        module = importlib.import_module(name)
    except ImportError:
        problems.append('%s is not installed for %s' % (name, sys.executable))
        continue
    # the module's own version: Debian's mpmath records 0.0.0 in its package metadata
    if module.__version__ != pinned:
        problems.append('%s %s (%s), not %s' % (name, module.__version__, module.__file__, pinned))
if problems:
    print('%s pins other versions than this Python has:\n  %s\nThat file says how to install them.'
          % (path, '\n  '.join(problems)), file=sys.stderr)
    sys.exit(1)
