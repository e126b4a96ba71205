#!/bin/sh
# The companion installer of the wizard's companion tests; setup-companion
# is built with this file's SHA-256 as its pin. What it does comes from the
# environment, so that its bytes stay the same:
#   VANTOR_TEST_INSTALLER_LOG      gets its command line (and LOG.pid its
#                                  process id, LOG.folder its working folder)
#   VANTOR_TEST_INSTALLER_SECONDS  how long it runs (default 0)
#   VANTOR_TEST_INSTALLER_EXIT     its exit code (default 0)
log=${VANTOR_TEST_INSTALLER_LOG:?}
echo $$ >>"$log.pid"
pwd >>"$log.folder"
printf '%s\n' "$VANTOR_COMMAND_LINE" >>"$log"
sleep "${VANTOR_TEST_INSTALLER_SECONDS:-0}"
exit "${VANTOR_TEST_INSTALLER_EXIT:-0}"
