# Shared by the drive's client tests: starts tavelo-dav-serve in its own process and reads what it prints.
#   . dav_lib.sh; dav_start <tavelo-dav-serve> <--sim|--local> <folder> [more arguments]
# sets DAV_URL, DAV_USER, DAV_PASSWORD, DAV_PORT, DAV_PREFIX (token/volume, as in the URL) and DAV_PID; the server is
# stopped when the script exits.

DAV_PIDS=()
dav_stop_all() {
    for pid in "${DAV_PIDS[@]}"; do
        kill "$pid" 2>/dev/null || true
        wait "$pid" 2>/dev/null || true
    done
}
trap dav_stop_all EXIT

dav_fail() {
    echo "FAIL: $*" >&2
    exit 1
}

dav_start() {
    local serve=$1
    shift
    local out
    out=$(mktemp)
    "$serve" "$@" >"$out" 2>"$out.err" &
    DAV_PID=$!
    DAV_PIDS+=("$DAV_PID")
    for _ in $(seq 1 300); do
        grep -q '^password=' "$out" && break
        kill -0 "$DAV_PID" 2>/dev/null || { cat "$out.err" >&2; dav_fail "tavelo-dav-serve did not start"; }
        sleep 0.1
    done
    grep -q '^password=' "$out" || dav_fail "tavelo-dav-serve printed no URL"
    DAV_URL=$(sed -n 's/^url=//p' "$out")
    DAV_USER=$(sed -n 's/^user=//p' "$out")
    DAV_PASSWORD=$(sed -n 's/^password=//p' "$out")
    DAV_PORT=$(sed -E 's|^http://[^/]*:([0-9]+)/.*|\1|' <<<"$DAV_URL")
    DAV_PREFIX=$(sed -E 's|^http://[^/]*/||' <<<"$DAV_URL")
    rm -f "$out"
}
