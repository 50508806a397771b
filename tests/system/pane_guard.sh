#!/bin/sh
# Ends a system test's tmux server, and the program in its panes, once the test's process has
# ended, however it ended: the end closes the pipe on this script's standard input. So a test
# killed for its time-out leaves no tmux server and no program behind. The guard itself runs on in
# the background, out of the test's process tree (which is what a time-out kills), deaf to the
# terminal's signals; the script returns at once.
# Usage: pane_guard.sh TMUX SOCKET < PIPE
tmux=$1
socket=$2
exec 3<&0
(
  trap '' HUP INT TERM
  read -r _ <&3 || :
  panes=$("$tmux" -L "$socket" -f /dev/null list-panes -a -F '#{pane_pid}' 2>/dev/null)
  "$tmux" -L "$socket" -f /dev/null kill-server 2>/dev/null
  [ -n "$panes" ] || exit 0
  # A program that did not end on the pane's hang-up within a second is killed, with its shell.
  sleep 1
  for pane in $panes; do kill -KILL -- "-$pane" 2>/dev/null; done
) > /dev/null 2>&1 &
