# Sourced by scripts/run.sh and the tests: a private session bus that activates nothing by itself (no service
# folders), so that no service starts on a display that nobody sees.
#   write_private_bus_conf <socket folder> <config file>
#   dbus-daemon --config-file=<config file> --nofork --print-address=3 3><address file> &
write_private_bus_conf() {
    cat >"$2" <<CONF
<!DOCTYPE busconfig PUBLIC "-//freedesktop//DTD D-Bus Bus Configuration 1.0//EN"
 "http://www.freedesktop.org/standards/dbus/1.0/busconfig.dtd">
<busconfig>
  <type>session</type>
  <listen>unix:dir=$1</listen>
  <policy context="default">
    <allow send_destination="*" eavesdrop="true"/>
    <allow eavesdrop="true"/>
    <allow own="*"/>
  </policy>
</busconfig>
CONF
}
