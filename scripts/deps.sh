# Sourced by the other scripts: installs, from Debian's packages, what the build needs and lacks.

# need PACKAGE CHECK: installs PACKAGE unless the shell command CHECK succeeds.
need() {
  local package=$1 check=$2
  if ! eval "$check" >/dev/null 2>&1; then
    missing_packages+=("$package")
  fi
}

install_missing() {
  if [ ${#missing_packages[@]} -eq 0 ]; then
    return
  fi
  echo "installing: ${missing_packages[*]}" >&2
  local sudo=""
  [ "$(id -u)" -eq 0 ] || sudo=sudo
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing_packages[@]}" >/dev/null
  missing_packages=()
}

missing_packages=()
need cmake 'command -v cmake'
need g++ 'command -v g++'
need make 'command -v make'
need libgmp-dev 'test -f /usr/include/gmp.h || test -f /usr/include/x86_64-linux-gnu/gmp.h'
need libnauty2-dev 'test -f /usr/share/nauty/gentreeg.c'
need zlib1g-dev 'test -f /usr/include/zlib.h'
