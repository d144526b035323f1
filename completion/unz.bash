# bash completion for unz(1): options, zip archives for ARCHIVE, folders
# for DEST.  -*- shell-script -*-

_unz()
{
    local cur prev words cword
    _init_completion || return

    # The password is the user's to type.
    [[ $prev == -p ]] && return

    # What the words before this one were: options, -p's password, the
    # names after -x, ARCHIVE, DEST, the names to extract.
    local i word positional=0 listing="" excluding="" no_options=""
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -z $no_options && $word == -* ]]; then
            excluding=""
            case $word in
                --) no_options=1 ;;
                -p) ((i++)) ;;
                -x) excluding=1 ;;
                --*) ;;
                *[lt]*) listing=1 ;;
            esac
        elif [[ -z $excluding ]]; then
            ((positional++))
        fi
    done

    if [[ -z $no_options && $cur == -* ]]; then
        if ((positional == 0)); then
            COMPREPLY=($(compgen -W '-l -t -x -o -n -p -v -q --no-split --one-core -- -h --help --version' -- "$cur"))
        else
            COMPREPLY=($(compgen -W '-x' -- "$cur"))
        fi
        return
    fi
    [[ -n $excluding ]] && return

    if ((positional == 0)); then
        _filedir zip
    elif ((positional == 1)) && [[ -z $listing ]]; then
        _filedir -d
    fi
} &&
    complete -F _unz unz

# ex: filetype=sh
