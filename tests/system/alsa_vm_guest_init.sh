#!/bin/sh
# PID 1 of the ALSA system test's guest: mounts what the sequencer, JACK, tmux and Tonaril need,
# then runs each line that arrives on the console as a shell command. The test on the other side
# appends to every line the marker it waits for, so this side only reads and evaluates.
export PATH=/usr/bin:/bin HOME=/root LANG=C.UTF-8 SHELL=/bin/sh TERM=linux
mount -t proc proc /proc
mount -t sysfs sysfs /sys
mount -t devtmpfs devtmpfs /dev
mkdir -p /dev/pts /dev/shm /tmp /run
mount -t devpts -o ptmxmode=0666 devpts /dev/pts
mount -t tmpfs tmpfs /dev/shm
mount -t tmpfs tmpfs /tmp
mount -t tmpfs tmpfs /run
exec </dev/ttyS0 >/dev/ttyS0 2>&1
# Lines in as sent (no echo, no editing characters), lines out without carriage returns. The
# terminal hands over whole lines (icanon): sh's read, interrupted by a signal (SIGCHLD when an
# orphan such as a tmux server ends), drops what it has read of the line so far and starts again,
# which in raw mode loses the start of a line that is still arriving; with icanon nothing can be
# read before the whole line is there. (A line may have up to 4095 characters.)
stty raw -echo icanon -iexten erase undef kill undef eof undef
echo "@@READY $(cut -d' ' -f1 /proc/uptime)"
while IFS= read -r line; do eval "$line"; done
poweroff -f
