#!/usr/bin/env bash
# Text messages between two test peers in network namespaces: refused before pairing, delivered after it.
#   text_netns.sh <tavelo-test-peer>
set -euo pipefail
PEER=$1
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

A=aaaaaaaaaaaaaaa1
B=bbbbbbbbbbbbbbb2
netns_host a 10.77.0.1/24
netns_host b 10.77.0.2/24
netns_peer a $A --discover --commands
netns_peer b $B --discover --commands
netns_wait_for a "^devices .*$B@10\.77\.0\.2"
netns_cmd b watch-texts
netns_result b watch-texts >/dev/null

netns_cmd a "send-text $B \"too early\""
netns_wait_for a "^error send-text: Device $B is not paired\$" || netns_fail "an unpaired device got a text"

netns_cmd b accept-pairs
netns_result b accept-pairs >/dev/null
netns_cmd a "pair $B"
netns_result a pair 40 >/dev/null

text='Grüße aus dem Atelier: https://example.org/a?b=1'
netns_cmd a "send-text $B \"$text\""
# The earlier refusal is an answer of send-text too: wait for this one's own.
netns_wait_for a "^ok send-text sent\$" 30 || netns_fail "send-text did not report sent"
netns_wait_for b "^text-message host a: $(printf '%s' "$text" | sed 's/[.?]/\\&/g')\$" || netns_fail "b did not show the text"
grep -q "too early" "$NETNS_DIR/b.log" && netns_fail "b shows the text sent before pairing"
echo "PASS text"
