# shellcheck shell=bash disable=SC2034  # the variables it sets are its callers'
# What the scripts in this folder share; each sources it first:
#   source "$(dirname "$0")/lib.sh"
# It sets root and JOBS and defines outside_tree, private_folder and
# get_root; it changes no shell option and no folder.

# root: the absolute physical path of the tree's top folder.
root=$(cd -P "$(dirname "${BASH_SOURCE[0]}")/.." && pwd -P)

# JOBS: how many compilers and tests run at once. JOBS from the
# environment (make JOBS=n passes it down), else one per processor.
JOBS=${JOBS:-$(nproc 2>/dev/null || getconf _NPROCESSORS_ONLN 2>/dev/null || echo 2)}

# outside_tree DIR: sets work to the absolute physical path of DIR, made if
# it is missing; stops the script when DIR is the tree or lies inside it (a
# work folder there would end up in the tree's own copies and tarballs).
outside_tree() {
  mkdir -p "$1"
  work=$(cd -P "$1" && pwd -P)
  case "$work/" in
    "$root"/*) echo "${0##*/}: WORKDIR must lie outside the tree" >&2; exit 1 ;;
  esac
}

# private_folder DIR: whether DIR is a folder (not a link) of this user
# that no one else may write to.
private_folder() {
  local mode
  mode=$(stat -c '%u %a' "$1") || return 1
  [[ ! -L $1 && -d $1 && ${mode% *} == "$(id -u)" ]] && ! ((8#${mode#* } & 8#022))
}

# get_root WHAT: sets the array sudo to the prefix that runs a command as
# root, for installing packages: nothing when we are root; sudo -n when
# sudo needs no password, or has had it: asked by sudo on the terminal, when
# there is one, after saying that WHAT (e.g. "installing gcc") needs root.
# A user who may not install packages is told so by the caller, instead of
# being asked for a password again and again: get_root then returns 1 with
# the reason in root_refusal. Once it has succeeded it returns at once.
get_root() {
  [[ ${root_found:-} == yes ]] && return 0
  if [[ $(id -u) -eq 0 ]]; then
    sudo=()
  elif command -v sudo >/dev/null 2>&1 && sudo -n true 2>/dev/null; then
    sudo=(sudo -n)
  elif command -v sudo >/dev/null 2>&1 && { : </dev/tty; } 2>/dev/null; then
    echo "${0##*/}: $1 needs root, through sudo" >&2
    # sudo asks on the terminal itself: the password never passes through
    # this shell.
    if ! sudo -v; then
      root_refusal="sudo refused: the password was wrong, or you may lack the rights to install packages"
      return 1
    fi
    sudo=(sudo -n)
  elif command -v sudo >/dev/null 2>&1; then
    root_refusal="installing them needs root, and sudo wants a password with no terminal to ask on (you may also lack the rights to use it)"
    return 1
  else
    root_refusal="installing them needs root, and there is no sudo here"
    return 1
  fi
  root_found=yes
}
