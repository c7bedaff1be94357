#!/bin/sh
# Runs a test program in private mount and network namespaces, so that the simulated instrument
# (sshd on 127.0.0.1:22) and its mounts exist only for this program. Where unshare is refused the
# program runs as it is and its simulator tests skip, saying why.
if reason=$(unshare --mount --net --fork true 2>&1); then
    exec unshare --mount --net --fork -- "$@"
fi
echo "run-in-namespace: unshare --mount --net refused: ${reason}" >&2
KX_SIM_UNAVAILABLE="unshare --mount --net refused: ${reason:-not permitted}"
export KX_SIM_UNAVAILABLE
exec "$@"
