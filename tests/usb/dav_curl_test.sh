#!/usr/bin/env bash
# The drive server's answers, with curl against tavelo-dav-serve over the ADB simulator: access refusals, the status
# of every method, locks from grant to release, Overwrite and Destination rules, a flood of connections without
# credentials, and a pull cut mid-file.
#   dav_curl_test.sh <tavelo-dav-serve>
set -euo pipefail
SERVE=$1
. "$(dirname "$0")/dav_lib.sh"

work=$(mktemp -d)
trap 'dav_stop_all; rm -rf "$work"' EXIT
root=$work/sdcard
mkdir -p "$root/DCIM/Camera" "$root/Music" "$root/Backup/old"
printf 'photo' >"$root/DCIM/Camera/a.jpg"
printf 'junk' >"$root/DCIM/.DS_Store"
printf 'junk' >"$root/DCIM/._a.jpg"
printf 'n' >"$root/notes.txt"
printf 'x' >"$root/DCIM/bad$(printf '\001')name.txt"
head -c 4194304 /dev/urandom >"$root/big.bin"

# gvfs writes ' ( ) ! escaped; the volume name must still match.
dav_start "$SERVE" --sim "$root" --name "Anna's Pixel (work)!"
U=$DAV_URL
AUTH=(-u "$DAV_USER:$DAV_PASSWORD")
failures=0

# status <curl arguments...>: the answer's status code.
status() { curl -s -g -o /dev/null -w '%{http_code}' --path-as-is "$@" || true; }
# expect <code> <what> <curl arguments...>
expect() {
    local want=$1 what=$2
    shift 2
    local got
    got=$(status "${AUTH[@]}" "$@")
    if [ "$got" != "$want" ]; then
        echo "FAIL $what: $want expected, $got received" >&2
        failures=$((failures + 1))
    fi
}
check() { # check <what> <command...>: the command must succeed
    local what=$1
    shift
    if ! "$@"; then
        echo "FAIL $what" >&2
        failures=$((failures + 1))
    fi
}
not() { ! "$@"; }
responses() { grep -c '<D:response>' || true; }

token=${DAV_PREFIX%%/*}
escaped="http://127.0.0.1:$DAV_PORT/$token/Anna%27s%20Pixel%20%28work%29%21"

# Access: browser headers and foreign hosts, then credentials, then the prefix, then the root.
expect 403 "Origin header" "$U/notes.txt" -H "Origin: http://127.0.0.1:$DAV_PORT"
expect 403 "Sec-Fetch-Site header" "$U/notes.txt" -H "Sec-Fetch-Site: same-origin"
expect 403 "Sec-Fetch-Mode header" "$U/notes.txt" -H "Sec-Fetch-Mode: navigate"
expect 403 "foreign Host" "$U/notes.txt" -H "Host: evil.example:$DAV_PORT"
expect 403 "foreign Host ending in localhost" "$U/notes.txt" -H "Host: evil.localhost"
expect 403 "refused before credentials" "$U/notes.txt" -H "Origin: x" -u "tavelo:wrong"
expect 200 "Host localhost:port" "$U/notes.txt" -H "Host: localhost:$DAV_PORT"
expect 200 "Host [::1]:port" "$U/notes.txt" -H "Host: [::1]:$DAV_PORT"
expect 200 "Host alias" "$U/notes.txt" -H "Host: anna-s-pixel-work.localhost:$DAV_PORT"
expect 200 "over ::1" "http://[::1]:$DAV_PORT/$DAV_PREFIX/notes.txt"
[ "$(status "$U/notes.txt")" = 401 ] || { echo "FAIL no credentials" >&2; failures=$((failures + 1)); }
[ "$(status -u "tavelo:wrong" "$U/notes.txt")" = 401 ] || { echo "FAIL wrong password" >&2; failures=$((failures + 1)); }
[ "$(status -u "other:$DAV_PASSWORD" "$U/notes.txt")" = 401 ] || { echo "FAIL wrong user" >&2; failures=$((failures + 1)); }
check "Basic challenge" grep -qi '^WWW-Authenticate: Basic realm="Tavelo Transfer"' \
    <(curl -s -D - -o /dev/null "$U/notes.txt")
expect 404 "wrong token" "http://127.0.0.1:$DAV_PORT/aaaaaaaaaaa/${DAV_PREFIX#*/}/notes.txt"
expect 404 "wrong volume" "http://127.0.0.1:$DAV_PORT/$token/Other/notes.txt"
expect 404 "no prefix" "http://127.0.0.1:$DAV_PORT/notes.txt"
expect 200 "volume with escaped marks" "$escaped/notes.txt"
expect 403 ".. above the root" "$U/DCIM/../../etc/passwd"
expect 403 "escaped .. above the root" "$U/%2E%2E/x"
expect 403 "control character" "$U/a%01b"

# OPTIONS, PROPFIND, GET, HEAD.
check "OPTIONS headers" grep -q '^DAV: 1, 2' <(curl -s -D - -o /dev/null "${AUTH[@]}" -X OPTIONS "$U/")
expect 207 "PROPFIND root" -X PROPFIND -H "Depth: 1" "$U/"
[ "$(curl -s "${AUTH[@]}" -X PROPFIND -H 'Depth: 0' "$U/DCIM" | responses)" = 1 ] ||
    { echo "FAIL Depth 0" >&2; failures=$((failures + 1)); }
listing=$(curl -s "${AUTH[@]}" -X PROPFIND -H "Depth: 1" "$escaped/DCIM/")
# DCIM itself and Camera: side files and the name with a control character are left out.
[ "$(responses <<<"$listing")" = 2 ] || { echo "FAIL PROPFIND Depth 1: $listing" >&2; failures=$((failures + 1)); }
check "PROPFIND is well-formed XML" python3 -c 'import sys, xml.dom.minidom; xml.dom.minidom.parseString(sys.stdin.buffer.read())' <<<"$listing"
check "child hrefs" grep -q "<D:href>/$token/Anna's%20Pixel%20(work)!/DCIM/Camera</D:href>" \
    <(curl -s "${AUTH[@]}" -X PROPFIND -H "Depth: 1" "$U/DCIM")
expect 404 "PROPFIND missing" -X PROPFIND "$U/nothing"
# A whole tree is refused as the RFC allows, never answered one level deep.
check "Depth infinity refused" grep -q '<D:propfind-finite-depth/>' \
    <(curl -s "${AUTH[@]}" -X PROPFIND -H 'Depth: infinity' "$U/DCIM")
expect 403 "Depth infinity" -X PROPFIND -H 'Depth: infinity' "$U/"
# Without a Depth header a PROPFIND is Depth infinity.
check "no Depth is infinity" grep -q '<D:propfind-finite-depth/>' <(curl -s "${AUTH[@]}" -X PROPFIND "$U/DCIM")
expect 207 "Depth infinity on a file" -X PROPFIND -H 'Depth: infinity' "$U/notes.txt"
check "GET body" [ "$(curl -s "${AUTH[@]}" "$U/DCIM/Camera/a.jpg")" = photo ]
check "GET headers" grep -qi '^Content-Type: image/jpeg' <(curl -s -D - -o /dev/null "${AUTH[@]}" "$U/DCIM/Camera/a.jpg")
check "HEAD length" grep -qi '^Content-Length: 5' <(curl -s -I "${AUTH[@]}" "$U/DCIM/Camera/a.jpg")
expect 404 "GET folder" "$U/DCIM"
expect 404 "GET missing" "$U/missing.txt"

# PUT, MKCOL, DELETE.
expect 201 "PUT side file" -T - "$U/DCIM/._b.jpg" <<<"junk"
expect 201 "PUT .DS_Store" -T - "$U/Music/.DS_Store" <<<"junk"
check "side files not written" [ ! -e "$root/DCIM/._b.jpg" ] && [ ! -e "$root/Music/.DS_Store" ]
expect 201 "PUT new" -T - "$U/new/deep/file.txt" <<<"one"
expect 204 "PUT over" -T - "$U/new/deep/file.txt" <<<"two"
check "PUT content" [ "$(cat "$root/new/deep/file.txt")" = two ]
expect 403 "PUT onto a folder" -T - "$U/Music" <<<"x"
check "folder kept" [ -d "$root/Music" ]
expect 405 "MKCOL existing" -X MKCOL "$U/Music"
expect 201 "MKCOL new" -X MKCOL "$U/Music/Albums"
expect 404 "DELETE missing" -X DELETE "$U/nothing"
expect 204 "DELETE file" -X DELETE "$U/new/deep/file.txt"
expect 204 "DELETE folder" -X DELETE "$U/new"
check "deleted" [ ! -e "$root/new" ]
expect 405 "PATCH" -X PATCH "$U/notes.txt"
check "PROPPATCH 207 empty" [ "$(curl -s -w '%{http_code}' "${AUTH[@]}" -X PROPPATCH "$U/notes.txt")" = 207 ]

# MOVE and COPY.
expect 400 "no Destination" -X MOVE "$U/notes.txt"
expect 502 "Destination outside the prefix" -X MOVE "$U/notes.txt" -H "Destination: http://127.0.0.1:$DAV_PORT/elsewhere/x"
expect 403 "Destination above the root" -X COPY "$U/notes.txt" -H "Destination: $U/../x"
expect 502 "COPY, Destination on another host" -X COPY "$U/notes.txt" -H "Destination: http://example.org:$DAV_PORT/$DAV_PREFIX/copy.txt"
expect 502 "COPY, Destination on another port" -X COPY "$U/notes.txt" -H "Destination: http://127.0.0.1:1/$DAV_PREFIX/copy.txt"
expect 409 "COPY into a missing folder" -X COPY "$U/notes.txt" -H "Destination: $U/nowhere/copy.txt"
expect 201 "COPY, Destination by the alias" -X COPY "$U/notes.txt" -H "Destination: http://anna-s-pixel-work.localhost:$DAV_PORT/$DAV_PREFIX/copy.txt"
expect 201 "MOVE, escaped Destination" -X MOVE "$U/copy.txt" -H "Destination: $escaped/moved.txt"
check "moved" [ -f "$root/moved.txt" ] && [ ! -e "$root/copy.txt" ]
expect 412 "Overwrite F" -X MOVE "$U/moved.txt" -H "Destination: $U/notes.txt" -H "Overwrite: F"
expect 204 "file over file" -X MOVE "$U/moved.txt" -H "Destination: $U/notes.txt" -H "Overwrite: T"
# A folder over a folder replaces it (mv would nest the source inside and still answer 204).
expect 204 "folder over folder" -X MOVE "$U/DCIM/Camera" -H "Destination: $U/Backup/old"
check "replaced, not nested" [ -f "$root/Backup/old/a.jpg" ] && [ ! -e "$root/Backup/old/Camera" ] && [ ! -e "$root/DCIM/Camera" ]
expect 204 "COPY folder over file" -X COPY "$U/Backup/old" -H "Destination: $U/notes.txt"
check "folder copied over the file" [ -f "$root/notes.txt/a.jpg" ]
expect 403 "COPY onto itself" -X COPY "$U/Backup" -H "Destination: $U/Backup/"
expect 403 "MOVE into itself" -X MOVE "$U/Backup" -H "Destination: $U/Backup/old/inner"
expect 403 "MOVE over its own folder" -X MOVE "$U/Backup/old" -H "Destination: $U/Backup"
check "source kept" [ -f "$root/Backup/old/a.jpg" ]

# Locks: grant on an unmapped URL, conflicts, tokens in If, refresh, release.
lockbody='<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:exclusive/></D:lockscope><D:locktype><D:write/></D:locktype><D:owner><D:href>me</D:href></D:owner></D:lockinfo>'
answer=$(curl -s -D "$work/head" "${AUTH[@]}" -X LOCK -H "Timeout: Second-7200" --data "$lockbody" "$U/locked.txt")
lock=$(sed -n 's/^Lock-Token: <\(.*\)>\r$/\1/Ip' "$work/head")
check "LOCK granted" grep -q '^HTTP/1.1 200' "$work/head"
check "lock token" grep -Eq '^opaquelocktoken:[0-9a-f]{16}$' <<<"$lock"
check "clamped time-out" grep -q '<D:timeout>Second-3600</D:timeout>' <<<"$answer"
check "escaped owner" grep -q '<D:owner>&lt;D:href&gt;me&lt;/D:href&gt;</D:owner>' <<<"$answer"
check "unmapped URL created" [ -f "$root/locked.txt" ] && [ ! -s "$root/locked.txt" ]
expect 423 "second LOCK" -X LOCK --data "$lockbody" "$U/locked.txt"
expect 423 "second LOCK naming the token" -X LOCK --data "$lockbody" -H "If: (<$lock>)" "$U/locked.txt"
expect 423 "PUT without the token" -T - "$U/locked.txt" <<<"x"
expect 423 "DELETE without the token" -X DELETE "$U/locked.txt"
expect 423 "MOVE onto the locked file" -X MOVE "$U/notes.txt/a.jpg" -H "Destination: $U/locked.txt"
expect 204 "PUT with the token" -T - -H "If: <$U/locked.txt> (<$lock>)" "$U/locked.txt" <<<"x"
refresh=$(curl -s -D "$work/head2" "${AUTH[@]}" -X LOCK -H "If: (<$lock>)" "$U/locked.txt")
check "refresh: 200, default time-out, no new token" grep -q '<D:timeout>Second-600</D:timeout>' <<<"$refresh"
check "refresh without Lock-Token" not grep -qi '^Lock-Token' "$work/head2"
expect 412 "refresh of an unknown token" -X LOCK -H "If: (<opaquelocktoken:0000000000000000>)" "$U/locked.txt"
expect 409 "UNLOCK unknown" -X UNLOCK -H "Lock-Token: <opaquelocktoken:0000000000000000>" "$U/locked.txt"
expect 204 "UNLOCK" -X UNLOCK -H "Lock-Token: <$lock>" "$U/locked.txt"
expect 204 "PUT after UNLOCK" -T - "$U/locked.txt" <<<"y"
expect 200 "LOCK a missing side file" -X LOCK --data "$lockbody" "$U/._ghost.jpg"
check "side file not created" [ ! -e "$root/._ghost.jpg" ]
sharedbody='<?xml version="1.0"?><D:lockinfo xmlns:D="DAV:"><D:lockscope><D:shared/></D:lockscope><D:locktype><D:write/></D:locktype></D:lockinfo>'
expect 422 "shared LOCK refused" -X LOCK --data "$sharedbody" "$U/shared.txt"
check "refused lock created nothing" [ ! -e "$root/shared.txt" ]

# Locks over folders. lockOn <url> <depth>: the new lock's token.
lockOn() {
    curl -s -D "$work/lh" -o /dev/null "${AUTH[@]}" -X LOCK -H "Depth: $2" --data "$lockbody" "$1"
    sed -n 's/^Lock-Token: <\(.*\)>\r$/\1/Ip' "$work/lh"
}
mkdir -p "$root/docs" "$root/box" "$root/deep"
printf 'report' >"$root/docs/report.odt"
member=$(lockOn "$U/docs/report.odt" 0)
expect 423 "DELETE the folder of a locked file" -X DELETE "$U/docs"
expect 423 "MOVE the folder of a locked file" -X MOVE "$U/docs" -H "Destination: $U/docs2"
expect 423 "COPY onto the folder of a locked file" -X COPY "$U/Music" -H "Destination: $U/docs"
expect 423 "MOVE onto the folder of a locked file" -X MOVE "$U/Music" -H "Destination: $U/docs"
expect 423 "deep LOCK over a locked member" -X LOCK -H "Depth: infinity" --data "$lockbody" "$U/"
expect 423 "deep LOCK of the folder" -X LOCK -H "Depth: infinity" --data "$lockbody" "$U/docs"
check "locked file kept" [ "$(cat "$root/docs/report.odt")" = report ]
expect 204 "the owner still writes" -T - -H "If: (<$member>)" "$U/docs/report.odt" <<<"v2"
expect 201 "COPY of a locked file needs no token" -X COPY "$U/docs/report.odt" -H "Destination: $U/report-copy.odt"
expect 204 "DELETE the folder naming the member's lock" -X DELETE -H "If: <$U/docs/report.odt> (<$member>)" "$U/docs"
expect 409 "the deleted member's lock went with it" -X UNLOCK -H "Lock-Token: <$member>" "$U/docs/report.odt"
deep=$(lockOn "$U/deep" infinity)
expect 423 "MKCOL inside a deep lock" -X MKCOL "$U/deep/sub"
expect 423 "PUT inside a deep lock" -T - "$U/deep/new.txt" <<<"x"
expect 201 "MKCOL inside a deep lock, with its token" -X MKCOL -H "If: (<$deep>)" "$U/deep/sub"
expect 423 "LOCK inside a deep lock" -X LOCK --data "$lockbody" "$U/deep/sub"
expect 204 "UNLOCK the deep lock" -X UNLOCK -H "Lock-Token: <$deep>" "$U/deep"
box=$(lockOn "$U/box" 0)
expect 423 "PUT of a new member into a depth-0 lock" -T - "$U/box/new.txt" <<<"x"
expect 423 "MKCOL in a depth-0 lock" -X MKCOL "$U/box/sub"
expect 423 "LOCK of a new member of a depth-0 lock" -X LOCK --data "$lockbody" "$U/box/unmapped.txt"
check "the refused LOCK created nothing" [ ! -e "$root/box/unmapped.txt" ]
expect 201 "PUT of a new member, naming the folder's lock" -T - -H "If: <$U/box> (<$box>)" "$U/box/new.txt" <<<"x"
expect 204 "PUT over a member needs no folder lock" -T - "$U/box/new.txt" <<<"y"
expect 423 "DELETE of a member of a depth-0 lock" -X DELETE "$U/box/new.txt"

# Conditional requests: ETags on GET, HEAD and PROPFIND; If-Match, If-None-Match and the If header.
# tagOf <url>: the ETag of a HEAD.
tagOf() { curl -s -I "${AUTH[@]}" "$1" | sed -n 's/^ETag: \(.*\)\r$/\1/Ip'; }
printf 'first' >"$root/cond.txt"
touch -d '1 hour ago' "$root/cond.txt"
etag=$(tagOf "$U/cond.txt")
check "strong ETag of an old file" grep -Eq '^"[0-9a-f]+-[0-9a-f]+-[0-9a-f]+"$' <<<"$etag"
check "ETag on GET" grep -qF "ETag: $etag" <(curl -s -D - -o /dev/null "${AUTH[@]}" "$U/cond.txt")
check "ETag in PROPFIND" grep -qF "<D:getetag>${etag//\"/\&quot;}</D:getetag>" \
    <(curl -s "${AUTH[@]}" -X PROPFIND -H 'Depth: 0' "$U/cond.txt")
expect 412 "If-None-Match * over a file" -T - -H "If-None-Match: *" "$U/cond.txt" <<<"clobbered"
check "file kept" [ "$(cat "$root/cond.txt")" = first ]
expect 201 "If-None-Match * for a new file" -T - -H "If-None-Match: *" "$U/cond-new.txt" <<<"fresh"
expect 412 "If-Match with another ETag" -T - -H 'If-Match: "0-0-0"' "$U/cond.txt" <<<"x"
expect 412 "If-Match on a missing file" -T - -H "If-Match: *" "$U/cond-missing.txt" <<<"x"
expect 304 "GET If-None-Match with its ETag" -H "If-None-Match: $etag" "$U/cond.txt"
expect 412 "GET If-Match with another ETag" -H 'If-Match: "0-0-0"' "$U/cond.txt"
expect 412 "DELETE If-Match with another ETag" -X DELETE -H 'If-Match: "0-0-0"' "$U/cond.txt"
expect 412 "MOVE If-Match with another ETag" -X MOVE -H 'If-Match: "0-0-0"' -H "Destination: $U/cond2.txt" "$U/cond.txt"
expect 412 "COPY If-None-Match *" -X COPY -H 'If-None-Match: *' -H "Destination: $U/cond2.txt" "$U/cond.txt"
expect 412 "If with DAV:no-lock" -T - -H "If: (<DAV:no-lock>)" "$U/cond.txt" <<<"x"
expect 412 "If with another ETag" -T - -H 'If: (["0-0-0"])' "$U/cond.txt" <<<"x"
expect 400 "malformed If" -T - -H "If: (<DAV:no-lock>" "$U/cond.txt" <<<"x"
check "file kept" [ "$(cat "$root/cond.txt")" = first ]
expect 204 "If-Match with its ETag" -T - -H "If-Match: $etag" "$U/cond.txt" <<<"second"
# The file was just written: its tag is weak (it may change again within the second, unseen) or, once that second is
# over, another. Rewritten with the same size, at once: the tag before no longer passes If-Match either way, and a GET
# with it in If-None-Match sends the new bytes.
written=$(tagOf "$U/cond.txt")
expect 204 "rewrite of the same size" -T - "$U/cond.txt" <<<"secon2"
check "a rewrite in the same second changes the tag" [ "$(tagOf "$U/cond.txt")" != "$written" ]
expect 412 "If-Match with the tag before the rewrite" -T - -H "If-Match: $written" "$U/cond.txt" <<<"lost"
expect 412 "If-Match with the first tag" -T - -H "If-Match: $etag" "$U/cond.txt" <<<"lost"
check "GET If-None-Match with the tag before the rewrite sends the bytes" \
    [ "$(curl -s "${AUTH[@]}" -H "If-None-Match: $written" "$U/cond.txt")" = secon2 ]
check "rewrite kept" [ "$(cat "$root/cond.txt")" = secon2 ]
expect 204 "If with Not DAV:no-lock" -T - -H "If: (Not <DAV:no-lock>)" "$U/cond.txt" <<<"third"

# Conditional uploads of one path at once, 4 MiB each, sent at a limited rate so that they overlap: of two with
# the same condition exactly one lands (201 or 204), the other gets 412, and the file is the one that landed.
head -c 4194304 /dev/urandom >"$work/big-a"
head -c 4194304 /dev/urandom >"$work/big-b"
race() { # race <round> <header> <expected winner status>
    local round=$1 header=$2 winner=$3 i pids=()
    for i in a b; do
        curl -s -o /dev/null -w '%{http_code}' "${AUTH[@]}" --limit-rate 8M -H "$header" -T "$work/big-$i" \
            "$U/race-$round.bin" >"$work/race-code-$i" &
        pids+=($!)
    done
    wait "${pids[@]}"
    local a b
    a=$(cat "$work/race-code-a") b=$(cat "$work/race-code-b")
    if [ "$a" = "$winner" ] && [ "$b" = 412 ]; then
        check "round $round: the file is the one that landed" cmp -s "$work/big-a" "$root/race-$round.bin"
    elif [ "$b" = "$winner" ] && [ "$a" = 412 ]; then
        check "round $round: the file is the one that landed" cmp -s "$work/big-b" "$root/race-$round.bin"
    else
        echo "FAIL round $round ($header): $a and $b" >&2
        failures=$((failures + 1))
    fi
}
race 1 "If-None-Match: *" 201
for round in 2 3; do
    printf 'old' >"$root/race-$round.bin"
    touch -d '1 hour ago' "$root/race-$round.bin"
    race "$round" "If-Match: $(tagOf "$U/race-$round.bin")" 204
done
rm -f "$work/big-a" "$work/big-b"

# Uploads of one path at once: every one is answered 201 or 204 and the file is one of them, whole.
uploads=()
for i in 1 2 3 4 5 6 7 8; do
    head -c $((300000 + i)) /dev/urandom >"$work/up$i"
    curl -s -o /dev/null -w '%{http_code}' "${AUTH[@]}" -T "$work/up$i" "$U/race.bin" >"$work/code$i" &
    uploads+=($!)
done
wait "${uploads[@]}"
for i in 1 2 3 4 5 6 7 8; do
    grep -Eq '^20[14]$' "$work/code$i" || { echo "FAIL parallel upload $i: $(cat "$work/code$i")" >&2; failures=$((failures + 1)); }
done
kept=0
for i in 1 2 3 4 5 6 7 8; do cmp -s "$work/up$i" "$root/race.bin" && kept=1; done
check "the file is one whole upload" [ "$kept" = 1 ]
check "no staging file left" [ -z "$(find "$root" -name '.*.tavelo-part')" ]

# A name as long as the phone allows (255 bytes) uploads: the staging name does not take from it.
longest=$(head -c 251 /dev/zero | tr '\0' n).txt
expect 201 "PUT of a 255-byte name" -T - "$U/$longest" <<<"long"
check "255-byte name written" [ "$(cat "$root/$longest")" = long ]

head -c 70000 /dev/zero | tr '\0' a >"$work/huge"
expect 413 "LOCK body over 64 KiB" -X LOCK --data-binary "@$work/huge" "$U/huge.txt"
printf '<owner>\xff</owner>' >"$work/latin1"
expect 500 "LOCK body not UTF-8" -X LOCK --data-binary "@$work/latin1" "$U/latin1.txt"

# 200 connections without credentials, held open and reopened as soon as they are cut, cannot keep the user out:
# every request with the password is answered within 3 s while they last, and at once after.
mkfifo "$work/flood.in"
python3 "$(dirname "$0")/../services/link_share/link_share_flood.py" "$DAV_PORT" hold 200 127.0.0.1 1 \
    <"$work/flood.in" >"$work/flood.out" &
flood=$!
exec {flood_in}>"$work/flood.in"
for _ in $(seq 1 100); do grep -q ready "$work/flood.out" && break; sleep 0.1; done
check "flood under way" grep -q ready "$work/flood.out"
slowest=0
for i in 1 2 3 4 5 6 7 8 9 10; do
    got=$(curl -s -o /dev/null -w '%{http_code} %{time_total}' "${AUTH[@]}" --max-time 3 -X PROPFIND -H 'Depth: 1' \
        "$U/DCIM/" || true)
    [ "${got% *}" = 207 ] || { echo "FAIL request $i during the flood: $got" >&2; failures=$((failures + 1)); }
    slowest=$(python3 -c 'import sys; print(max(float(a) for a in sys.argv[1:]))' "$slowest" "${got#* }")
done
exec {flood_in}>&-
wait "$flood" || { echo "FAIL flood helper" >&2; failures=$((failures + 1)); }
echo "flood: $(tail -n 1 "$work/flood.out"), slowest request with the password ${slowest} s"
expect 200 "GET after the flood" --max-time 1 "$U/cond.txt"

# A whole GET, then a pull cut mid-file: the client sees a short body, never a complete one.
check "whole file" cmp -s "$root/big.bin" <(curl -s "${AUTH[@]}" "$U/big.bin")
dav_start "$SERVE" --sim "$root" --cut-pull-after 1000000
got=$(curl -s -u "$DAV_USER:$DAV_PASSWORD" -o "$work/short" -w '%{http_code} %{size_download}' "$DAV_URL/big.bin" && echo " complete" || echo " cut")
size=$(stat -c %s "$work/short")
[ "$size" -lt 4194304 ] && grep -q cut <<<"$got" || { echo "FAIL cut pull gave: $got ($size bytes)" >&2; failures=$((failures + 1)); }

[ "$failures" = 0 ] || dav_fail "$failures case(s) failed"
echo "PASS dav curl"
