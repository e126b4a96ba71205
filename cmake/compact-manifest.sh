#!/bin/sh
# Writes the manifest $1 to $2 as the system reads it: without its comments,
# the spaces between its elements and the runs of spaces inside them. The
# comments are for whoever edits the source; setup.exe carries the rest.
perl -0777 -pe 's/<!--.*?-->//gs; s/>\s+</></g; s/\s+/ /g; s/\s+$//' "$1" >"$2"
