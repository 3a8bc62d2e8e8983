# bash completion for lunotar-cli

_lunotar_cli() {
    local cur prev
    cur="${COMP_WORDS[COMP_CWORD]}"
    prev="${COMP_WORDS[COMP_CWORD-1]}"

    # Options whose value is a number or a free text: nothing to offer.
    case "$prev" in
        -n | --count | -l | --length | -w | --words | -s | --separator)
            return
            ;;
    esac
    case "$cur" in
        --*=*)
            return
            ;;
    esac

    local options="--count --length --no-lowercase --no-uppercase --no-numbers --no-symbols
        --allow-similar --no-every-group --passphrase --words --separator --capitalize
        --no-number --entropy --help --version -n -l -p -w -s -c -e -h"
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _lunotar_cli lunotar-cli
