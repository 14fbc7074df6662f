# Shared by the project's commands, which source it from the top of the checkout.

# Debian's own interpreter: the one that sees the python3-* packages.
PYTHON=/usr/bin/python3

# install_packages GROUP...: installs what is missing of those groups of packages.txt.
install_packages() {
  local package missing=() as_root=()
  for package in $(awk -v groups=" $* " 'index(groups, " " $1 " ") { $1 = ""; print }' packages.txt); do
    [[ $(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null) == installed ]] ||
      missing+=("$package")
  done
  ((${#missing[@]})) || return 0
  ((EUID == 0)) || as_root=(sudo)
  echo "Installing ${missing[*]}"
  "${as_root[@]}" apt-get update -qq
  "${as_root[@]}" env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -qq --no-install-recommends "${missing[@]}"
}

# build PRESET FOLDER [cmake --build options]
build() {
  cmake --preset "$1" --log-level=WARNING >/dev/null
  cmake --build "$2" "${@:3}"
}

# isolated COMMAND...: runs it in a network of its own that has only a loopback interface, so that
# the suite's fixed ports are free and nothing leaves the machine.
isolated() {
  local flags=(--net)
  ((EUID == 0)) || flags+=(--map-root-user)
  PATH=$PATH:/usr/sbin unshare "${flags[@]}" sh -c 'ip link set lo up && exec "$@"' sh "$@"
}
