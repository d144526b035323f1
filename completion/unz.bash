# bash completion for unz(1): options anywhere (as unzip's), zip archives
# for ARCHIVE, folders for -d.  -*- shell-script -*-

_unz()
{
    local cur prev words cword
    _init_completion || return

    case $prev in
        # The password is the user's to type.
        -P) return ;;
        -d)
            _filedir -d
            return
            ;;
    esac

    # Whether ARCHIVE was given yet, and whether -x's names are being typed.
    local i word positional=0 excluding="" no_options=""
    for ((i = 1; i < cword; i++)); do
        word=${words[i]}
        if [[ -z $no_options && $word == -* && $word != - ]]; then
            excluding=""
            case $word in
                --) no_options=1 ;;
                -d | -P) ((i++)) ;;
                -x) excluding=1 ;;
            esac
        elif [[ -z $excluding ]]; then
            ((positional++))
        fi
    done

    if [[ -z $no_options && $cur == -* ]]; then
        COMPREPLY=($(compgen -W '-d -x -l -v -Z1 -t -p -c -o -n -u -f -j -P -q -qq --no-split --one-core -- -h
            --help --version' -- "$cur"))
        return
    fi
    [[ -n $excluding ]] && return

    if ((positional == 0)); then
        _filedir zip
    fi
} &&
    complete -F _unz unz

# ex: filetype=sh
