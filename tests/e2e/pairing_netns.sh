#!/usr/bin/env bash
# Pairing between two test peers in network namespaces, driven by line commands: a asks, b accepts, and both end
# with the other paired under the same code.
#   pairing_netns.sh <tavelo-test-peer>
set -euo pipefail
PEER=$1
. "$(dirname "$0")/netns_lib.sh"
netns_require_root
netns_setup

netns_two_peers
code=$(netns_pair_a_with_b)
[[ $code =~ ^[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}-[0-9A-F]{4}$ ]] || netns_fail "pair gave '$code'"
grep -q "^pair-request $A $code\$" "$NETNS_DIR/b.log" || netns_fail "b did not show the code $code"
[ "$(netns_ask a paired)" = "$B" ] || netns_fail "a does not list b as paired"
[ "$(netns_ask b paired)" = "$A" ] || netns_fail "b does not list a as paired"
echo "PASS pairing $code"
