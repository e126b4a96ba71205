#!/bin/sh
# Writes the bytes of $1 followed by one zero byte to $2.
cat "$1" > "$2" && printf '\000' >> "$2"
