# bash completion for pxw(1): verbs, options, picture files.
# -*- shell-script -*-

_pxw()
{
    local cur prev words cword
    _init_completion || return

    local pictures='png|bmp|jpg|jpeg|tga|gif'
    case $prev in
        --quality | --transparent) return ;;
        --mask)
            _filedir "@($pictures)"
            return
            ;;
    esac

    if ((cword == 1)); then
        COMPREPLY=($(compgen -W 'blue blur fade fade-color green grey mix red resize
            transparent watermark --help -h' -- "$cur"))
        return
    fi

    local verb=${words[1]}
    if [[ $cur == -* ]]; then
        local options='--quality --help'
        [[ $verb == mix ]] && options+=' --mask --transparent'
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi

    # The arguments after the verb, options and their values left out:
    # IN, OUT, then the verb's own.
    local i positional=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --quality | --mask | --transparent) ((i++)) ;;
            -*) ;;
            *) ((positional++)) ;;
        esac
    done

    case $positional in
        0) _filedir "@($pictures)" ;;                 # IN
        1) _filedir '@(png|bmp|jpg|jpeg)' ;;          # OUT
        2)
            # The picture some verbs take first: IMG2, SRC, MARK.
            case $verb in
                fade | mix | transparent | watermark) _filedir "@($pictures)" ;;
            esac
            ;;
    esac
} &&
    complete -F _pxw pxw

# ex: filetype=sh
