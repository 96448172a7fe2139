# bash completion for brel-inspect: its subcommands, their options, the
# values of the options that take one of a fixed set (--as, --format), and
# file names for the operands.
#
# Nothing here lists a subcommand or an option: they are read from the
# program's own --help (its command-line definition is the one list), so a
# subcommand or an option added to brel-inspect completes with no change here.

# Prints one line per entry of "PROGRAM [SUBCOMMAND] --help":
#   command NAME                 a subcommand
#   flag NAME                    an option without a value
#   value NAME TYPE [CHOICE...]  an option that takes a value of TYPE (FILE,
#                                DATE, ...), and its choices if it has some
# An entry is a line indented by two blanks under "Subcommands:" or
# "Options:"; its names and value type run up to the first two blanks, the
# choices are the braces after the type ("FORMAT:{text,tsv,json}=text").
_brel_inspect_help_entries() {
  "$@" --help 2>/dev/null | awk '
    /^[^ ].*:$/ { section = $0; next }
    !/^  [^ ]/ { next }
    {
      entry = substr($0, 3)
      end = index(entry, "  ")
      if (end) entry = substr(entry, 1, end - 1)
      split(entry, parts, " ")
    }
    section == "Subcommands:" { print "command", parts[1] }
    section == "Options:" {
      kind = parts[2] == "" ? "flag" : "value"
      type = parts[2]
      sub(/[:=].*/, "", type)
      choices = ""
      if (match(parts[2], /\{[^}]*\}/)) {
        choices = substr(parts[2], RSTART + 1, RLENGTH - 2)
        gsub(",", " ", choices)
      }
      count = split(parts[1], names, ",")
      for (i = 1; i <= count; i++) print kind, names[i], type, choices
    }'
}

# The names that begin with $1, one candidate each, exactly as they are:
# read line by line, never split at blanks nor expanded as a pattern (a name
# such as "[ab]" or "x*y" is not a pattern here).
_brel_inspect_files() {
  compopt -o filenames 2>/dev/null
  mapfile -t COMPREPLY < <(compgen -f -- "$1")
}

_brel_inspect() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  [ "$COMP_CWORD" -gt 0 ] && prev=${COMP_WORDS[COMP_CWORD - 1]}
  # bash splits --format=json at the "=": complete the value after it.
  local option=$prev
  if [ "$cur" = "=" ]; then
    option=$prev cur=
  elif [ "$prev" = "=" ] && [ "$COMP_CWORD" -gt 1 ]; then
    option=${COMP_WORDS[COMP_CWORD - 2]}
  fi

  # The subcommand is the first word after the program that is no option.
  local program=${COMP_WORDS[0]} subcommand= i
  for ((i = 1; i < COMP_CWORD; i++)); do
    case ${COMP_WORDS[i]} in
      -*) ;;
      *) subcommand=${COMP_WORDS[i]} && break ;;
    esac
  done

  local entries kind name type choices words=()
  entries=$(_brel_inspect_help_entries "$program" $subcommand)
  while read -r kind name type choices; do
    # The word after an option that takes a value: its choices, file names
    # for a FILE, nothing for any other value (a DATE).
    if [ "$kind" = value ] && [ "$name" = "$option" ]; then
      if [ -n "$choices" ]; then
        mapfile -t COMPREPLY < <(compgen -W "$choices" -- "$cur")
      elif [ "$type" = FILE ]; then
        _brel_inspect_files "$cur"
      fi
      return 0
    fi
    case $kind in
      command) [ -z "$subcommand" ] && words+=("$name") ;;
      flag | value) [[ $cur == -* ]] && words+=("$name") ;;
    esac
  done <<<"$entries"

  if [ ${#words[@]} -gt 0 ]; then
    mapfile -t COMPREPLY < <(compgen -W "${words[*]}" -- "$cur")
  elif [ -n "$subcommand" ]; then
    _brel_inspect_files "$cur"
  fi
  return 0
}

complete -F _brel_inspect brel-inspect
