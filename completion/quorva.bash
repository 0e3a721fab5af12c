# bash completion for quorva: subcommands, their options, .pdb files and
# folders, and the field names of the database on the line (read with
# `quorva info`). Needs nothing beyond bash itself.

# The word as the shell will pass it: quotes and backslashes removed, a
# leading ~/ made $HOME/. Nothing in it is run.
_quorva_dequote() {
  local w=$1
  case $w in
    \'*) w=${w#\'}; w=${w%\'} ;;
    \"*) w=${w#\"}; w=${w%\"} ;;
    *) w=$(printf '%s' "$w" | sed 's/\\\(.\)/\1/g') ;;
  esac
  [[ $w == '~/'* ]] && w=$HOME/${w#'~/'}
  printf '%s' "$w"
}

# Offers the words of $2 (one per line) that start with the dequoted $1,
# quoted for the command line.
_quorva_offer() {
  local prefix word
  prefix=$(_quorva_dequote "$1")
  while IFS= read -r word; do
    [[ -n $word && $word == "$prefix"* ]] && COMPREPLY+=("$(printf '%q' "$word")")
  done <<<"$2"
}

# .pdb files (any letter case) and folders.
_quorva_pdb_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY+=($(compgen -f -X '!*.[pP][dD][bB]' -- "$1") $(compgen -d -- "$1"))
}

_quorva_any_files() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY+=($(compgen -f -- "$1"))
}

_quorva_folders() {
  compopt -o filenames 2>/dev/null
  local IFS=$'\n'
  COMPREPLY+=($(compgen -d -- "$1"))
}

# The field names of database $2, read by the quorva named $1; with $3
# "numbers", only the fields of numbers (those stats takes).
_quorva_fields() {
  local quorva file line type
  quorva=$(_quorva_dequote "$1")
  file=$(_quorva_dequote "$2")
  [[ -f $file ]] || return
  while IFS= read -r line; do
    [[ $line == field$'\t'* ]] || continue
    line=${line#field$'\t'}
    if [[ ${3-} == numbers ]]; then
      type=${line#*$'\t'}
      type=${type%%$'\t'*}
      [[ " DOUBLE FLOAT LONG ULONG USHORT NUMERIC " == *" $type "* ]] || continue
    fi
    # info escapes a name as dump does; %b reads those escapes back.
    printf '%b\n' "${line%%$'\t'*}"
  done < <("$quorva" info "$file" </dev/null 2>/dev/null)
}

# The options of subcommand $2, as the quorva named $1 lists them in its
# --help (the table its option reader takes them from): one a line, and
# those followed by a value with " VALUE".
_quorva_options() {
  local quorva line
  quorva=$(_quorva_dequote "$1")
  while IFS= read -r line; do
    [[ $line =~ ^\ \ (--[a-z-]+)(\ [A-Z]+)?\ \  ]] && printf '%s%s\n' "${BASH_REMATCH[1]}" "${BASH_REMATCH[2]:+ VALUE}"
  done < <("$quorva" "$2" --help </dev/null 2>/dev/null)
}

_quorva() {
  local cur=${COMP_WORDS[COMP_CWORD]} prev=
  ((COMP_CWORD > 0)) && prev=${COMP_WORDS[COMP_CWORD - 1]}
  COMPREPLY=()
  local subcommands='info dump create add set delete export import list find stats counts sql'

  if ((COMP_CWORD == 1)); then
    if [[ $cur == -* ]]; then
      _quorva_offer "$cur" "$(printf '%s\n' --help --version --no-mouse --dpi)"
    else
      _quorva_offer "$cur" "$(printf '%s\n' $subcommands)"
      _quorva_folders "$cur"
    fi
    return
  fi

  local command=${COMP_WORDS[1]}
  # Options of the subcommand; those in `takes` are followed by a value.
  local options= takes= line
  case $command in
    --no-mouse | --dpi)
      # The interactive program: its options, then a folder.
      [[ $prev == --dpi ]] && return
      if [[ $cur == -* ]]; then
        _quorva_offer "$cur" "$(printf '%s\n' --no-mouse --dpi)"
      else
        _quorva_folders "$cur"
      fi
      return
      ;;
  esac
  [[ " $subcommands " == *" $command "* ]] || return
  while IFS= read -r line; do
    options+=" ${line%% *}"
    [[ $line == *" VALUE" ]] && takes+=" ${line%% *}"
  done < <(_quorva_options "${COMP_WORDS[0]}" "$command")

  # The value of an option.
  case $prev in
    --digits) _quorva_offer "$cur" "$(printf '%s\n' 0 1 2 3 4 5 6 7 8 9)"; return ;;
    --format) _quorva_offer "$cur" "$(printf '%s\n' csv tsv jsonl sqlite)"; return ;;
    --output) _quorva_any_files "$cur"; return ;;
    --table | --match) return ;;
    --like) _quorva_pdb_files "$cur"; return ;;
  esac

  # The positional words before the current one; the first names the
  # database (or, for find, list and sql, maybe a folder).
  local i word positionals=() file=
  for ((i = 2; i < COMP_CWORD; i++)); do
    word=${COMP_WORDS[i]}
    if [[ " $takes " == *" $word "* ]]; then
      ((i++))
    elif [[ $word != -* ]]; then
      positionals+=("$word")
    fi
  done
  file=${positionals[0]-}
  # A NAME:TYPE word is three words to the shell (the colon breaks words).
  if [[ $command == create && $prev == : ]]; then
    _quorva_offer "$cur" "$(printf '%s\n' TEXT NUMBER TRUE/FALSE DATE TIME DATE/TIME DOUBLE BOOLEAN TIMESTAMP LONG ULONG SMALLINT USHORT BYTE FLOAT CHAR 'NUMERIC(8,2)')"
    return
  fi

  if [[ $prev == --field ]]; then
    # Options come first, so the database may stand after the current word.
    if [[ -z $file ]]; then
      for ((i = COMP_CWORD + 1; i < ${#COMP_WORDS[@]}; i++)); do
        word=${COMP_WORDS[i]}
        [[ $word == -* ]] || { file=$word; break; }
      done
    fi
    [[ -n $file ]] && _quorva_offer "$cur" "$(_quorva_fields "${COMP_WORDS[0]}" "$file")"
    return
  fi

  if [[ $cur == -* ]]; then
    _quorva_offer "$cur" "$(printf '%s\n' $options)"
    return
  fi

  local n=${#positionals[@]}
  case $command in
    info | dump | create | add | set | delete | export)
      ((n == 0)) && _quorva_pdb_files "$cur"
      ;;
    import)
      # The database, then the rows: a CSV file, a SQLite database, any file.
      if ((n == 0)); then _quorva_pdb_files "$cur"; elif ((n == 1)); then _quorva_any_files "$cur"; fi
      ;;
    list)
      ((n == 0)) && _quorva_folders "$cur"
      ;;
    find)
      ((n == 0)) && _quorva_pdb_files "$cur"
      ;;
    stats)
      if ((n == 0)); then
        _quorva_pdb_files "$cur"
      elif ((n == 1)); then
        _quorva_offer "$cur" "$(_quorva_fields "${COMP_WORDS[0]}" "$file" numbers)"
      fi
      ;;
    counts)
      if ((n == 0)); then
        _quorva_pdb_files "$cur"
      elif ((n == 1)); then
        _quorva_offer "$cur" "$(_quorva_fields "${COMP_WORDS[0]}" "$file")"
      fi
      ;;
    sql)
      ((n == 0)) && _quorva_folders "$cur"
      ;;
  esac
}

complete -F _quorva quorva
