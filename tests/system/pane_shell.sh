#!/bin/sh
# Runs the program given (with its arguments) in a tmux pane for the system tests, from the current
# directory: notes the terminal's modes before and after it in the files "before" and "after",
# shows how it ended as "EXIT=<exit code>", and then stays, so that the pane can still be read.
ulimit -c 0
stty -g > before
"$@"
code=$?
stty -g > after
echo "EXIT=$code"
exec sleep 600
