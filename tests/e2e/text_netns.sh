#!/usr/bin/env bash
# Text messages between two test peers in network namespaces: refused before pairing, delivered after it.
#   text_netns.sh <tavelo-test-peer>
set -euo pipefail
PEER=$1
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

netns_two_peers
netns_ask b watch-texts >/dev/null

[ "$(netns_answer a "send-text $B \"too early\"")" = "error send-text: Device $B is not paired" ] ||
    netns_fail "an unpaired device got a text"

netns_pair_a_with_b >/dev/null

text='Grüße aus dem Atelier: https://example.org/a?b=1'
[ "$(netns_ask a "send-text $B \"$text\"")" = sent ] || netns_fail "send-text did not report sent"
netns_wait_for b "^text-message host a: $(printf '%s' "$text" | sed 's/[.?]/\\&/g')\$" || netns_fail "b did not show the text"
grep -q "too early" "$NETNS_DIR/b.log" && netns_fail "b shows the text sent before pairing"
echo "PASS text"
