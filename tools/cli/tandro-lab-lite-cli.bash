# bash completion for tandro-lab-lite-cli
# Commands, their options, the key notations and a few tempo ranges; files and folders for the
# rest.

_tandro_lab_lite_cli()
{
    local cur prev words cword
    _init_completion || return

    local commands="analyze sync render"
    if [[ $cword -eq 1 ]]; then
        COMPREPLY=($(compgen -W "$commands --help --version -h -V" -- "$cur"))
        return
    fi

    case $prev in
        --key-notation)
            COMPREPLY=($(compgen -W "standard sharps flats camelot openkey" -- "$cur"))
            return
            ;;
        -j)
            COMPREPLY=($(compgen -W "1 2 4 8" -- "$cur"))
            return
            ;;
        --format)
            COMPREPLY=($(compgen -W "wav flac" -- "$cur"))
            return
            ;;
        --engine)
            COMPREPLY=($(compgen -W "finer faster" -- "$cur"))
            return
            ;;
        --mix-length)
            COMPREPLY=($(compgen -W "longest shortest 4 8 16 32" -- "$cur"))
            return
            ;;
        --out)
            _filedir -d
            return
            ;;
        --tempo-range)
            COMPREPLY=($(compgen -W "70-140 85-170 95-190 110-220" -- "$cur"))
            return
            ;;
        --bpm-decimals)
            COMPREPLY=($(compgen -W "0 1 2 3" -- "$cur"))
            return
            ;;
        --id3)
            COMPREPLY=($(compgen -W "2.3 2.4" -- "$cur"))
            return
            ;;
        --cache)
            _filedir
            return
            ;;
        --target)
            COMPREPLY=($(compgen -W "a b mean" -- "$cur"))
            return
            ;;
        --bpm-a | --bpm-b)
            return
            ;;
    esac

    local options
    case ${words[1]} in
        analyze) options="--json -j --key-notation --tempo-range --audio-only --write-tags --dry-run --touch --bpm-decimals --id3 --cache --no-cache --no-header --verbose --help" ;;
        sync) options="--json --key-notation --bpm-a --bpm-b --tempo-range --target --help" ;;
        render) options="--out --format --mix --mix-length --no-trim --engine --bpm-a --bpm-b --tempo-range --force --json --help" ;;
        *) return ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options" -- "$cur"))
        return
    fi
    _filedir
}
complete -F _tandro_lab_lite_cli tandro-lab-lite-cli
