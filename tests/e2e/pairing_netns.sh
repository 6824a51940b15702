#!/usr/bin/env bash
# Pairing between two test peers in network namespaces, driven by line commands: a asks, b accepts, and both end
# with the other paired under the same code.
#   pairing_netns.sh <tavelo-test-peer>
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
netns_cmd b accept-pairs
netns_result b accept-pairs >/dev/null
netns_cmd a "pair $B"
code=$(netns_result a pair 40)
[[ $code =~ ^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$ ]] || netns_fail "pair gave '$code'"
grep -q "^pair-request $A $code\$" "$NETNS_DIR/b.log" || netns_fail "b did not show the code $code"
netns_cmd a paired
[ "$(netns_result a paired)" = "$B" ] || netns_fail "a does not list b as paired"
netns_cmd b paired
[ "$(netns_result b paired)" = "$A" ] || netns_fail "b does not list a as paired"
echo "PASS pairing $code"
