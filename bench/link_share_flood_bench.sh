#!/usr/bin/env bash
# A browser's wait on the link share during connection floods: for each flood (connections that close after 1 s,
# that are held silent, that trickle a request head one byte every 20 s; 64 and 500 of them from the ten addresses
# 127.0.0.2 to 127.0.0.11, each opened again as soon as it ends) curl with the link and the PIN downloads a 1 MiB
# file ten times, and once the flood stops, the time until the share answers again is measured. Prints the slowest
# and the median download during the flood, the slowest TCP connect among them and that time, in seconds; the
# target is 3 s and 1 s. Every download is checked (status and SHA-256) or the benchmark stops.
# Usage: bench/link_share_flood_bench.sh <build dir with bench/link_share_serve> [connections...]
# (TAVELO_FLOOD_MODES="close hold slowloris" chooses the floods.)
set -euo pipefail
fail() {
    echo "link_share_flood_bench: $*" >&2
    exit 1
}
build=$(cd "${1:-build/release}" 2>/dev/null && pwd) || fail "no build folder ${1:-build/release}"
shift || true
sizes=("$@")
[ ${#sizes[@]} -gt 0 ] || sizes=(64 500)
serve_bin="$build/bench/link_share_serve"
[ -x "$serve_bin" ] || fail "$serve_bin is missing (configure with -DTAVELO_BUILD_BENCH=ON and build it)"
flood="$(cd "$(dirname "$0")/.." && pwd)/tests/services/link_share/link_share_flood.py"
work=$(mktemp -d /tmp/tavelo-flood-XXXXXX)
pids=()
cleanup() {
    for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
    wait 2>/dev/null || true
    rm -rf "$work"
}
trap cleanup EXIT
cd "$work"
head -c $((1024 * 1024)) /dev/urandom >file.bin
want=$(sha256sum file.bin | cut -d' ' -f1)
openssl req -x509 -newkey rsa:2048 -nodes -days 2 -subj /CN=bench -keyout key.pem -out cert.pem 2>/dev/null
pin=482915

printf '%-10s %6s %12s %12s %12s %10s\n' flood conns "slowest (s)" "median (s)" "connect (s)" "again (s)"
for size in "${sizes[@]}"; do
    for mode in ${TAVELO_FLOOD_MODES:-close hold slowloris}; do
        seconds=1
        [ "$mode" = close ] || seconds=20
        rm -f in.serve in.flood url out.flood
        mkfifo in.serve in.flood
        "$serve_bin" --pin "$pin" cert.pem key.pem file.bin <in.serve >url 2>err &
        pids+=($!)
        exec {hold_serve}>in.serve
        for _ in $(seq 100); do [ -s url ] && break; sleep 0.05; done
        [ -s url ] || fail "the link share did not start: $(cat err)"
        base=$(head -n 1 url)
        port=$(echo "$base" | sed -E 's#https://[^:]+:([0-9]+)/.*#\1#')
        python3 "$flood" "$port" "$mode" "$size" 127.0.0.2 10 "$seconds" <in.flood >out.flood 2>&1 &
        flood_pid=$!
        pids+=($flood_pid)
        exec {hold_flood}>in.flood
        for _ in $(seq 600); do grep -q ready out.flood && break; sleep 0.1; done
        grep -q ready out.flood || fail "the $mode flood did not get ready: $(cat out.flood)"
        sleep 2 # the flood in full swing
        times=() connects=()
        for _ in $(seq 10); do
            rm -f got
            read -r code connect took < <(curl -k -s --max-time 60 -o got \
                -w '%{http_code} %{time_connect} %{time_total}\n' "${base}f/0?pin=$pin" || true)
            [ "$code" = 200 ] && [ "$(sha256sum got | cut -d' ' -f1)" = "$want" ] ||
                fail "$mode x $size: download failed (status ${code:-none})"
            times+=("$took")
            connects+=("$connect")
        done
        exec {hold_flood}>&-
        wait "$flood_pid" || true
        start=$(date +%s.%N)
        until curl -k -s --max-time 5 -o /dev/null "${base}?pin=$pin"; do :; done
        again=$(echo "$(date +%s.%N) - $start" | bc)
        slowest=$(printf '%s\n' "${times[@]}" | sort -g | tail -n 1)
        slowest_connect=$(printf '%s\n' "${connects[@]}" | sort -g | tail -n 1)
        median=$(printf '%s\n' "${times[@]}" | sort -g | sed -n 5p)
        printf '%-10s %6s %12s %12s %12s %10.3f   (%s)\n' "$mode" "$size" "$slowest" "$median" "$slowest_connect" \
            "$again" \
            "$(tail -n 1 out.flood)"
        exec {hold_serve}>&-
        wait
        pids=()
    done
done
