# bash completion for dftkit: the subcommands, then each subcommand's options
# as its own --help names them (long ones anywhere, short ones where a line
# begins with one), so that the two never disagree; file names everywhere else.
_dftkit() {
  local current=${COMP_WORDS[COMP_CWORD]}
  if ((COMP_CWORD == 1)); then
    mapfile -t COMPREPLY < <(compgen -W "spectrum phase peaks prewhiten amplitude report sweep batch --help --version" -- "$current")
    return
  fi
  local subcommand=${COMP_WORDS[1]}
  if [[ $current == -* ]]; then
    local options
    options=$("${COMP_WORDS[0]}" "$subcommand" --help 2>/dev/null | grep -oE -- '(^|[ ,([])--[a-zA-Z][a-zA-Z-]*|^ +-[a-zA-Z]' |
      sed -E 's/^[ ,([]+//' | sort -u)
    mapfile -t COMPREPLY < <(compgen -W "$options" -- "$current")
    return
  fi
  case ${COMP_WORDS[COMP_CWORD - 1]} in
    --format)
      local formats="text csv json"
      [[ $subcommand == batch ]] && formats="csv jsonl json"
      mapfile -t COMPREPLY < <(compgen -W "$formats" -- "$current")
      return
      ;;
    --mode)
      mapfile -t COMPREPLY < <(compgen -W "prewhiten sweep" -- "$current")
      return
      ;;
  esac
  mapfile -t COMPREPLY < <(compgen -f -- "$current")
}
complete -o filenames -F _dftkit dftkit
