# bash completion for vexa: its options, and the values each one takes.
# Uses only bash's own compgen, so it works with or without the
# bash-completion package.

# What a line can be: the words, the serial devices present, and any path
# once one is begun.
_vexa_lines() {
    local cur=$1 dev
    COMPREPLY+=($(compgen -W "auto pty loopback none" -- "$cur"))
    for dev in /dev/tty[A-Z]* /dev/serial/by-id/*; do
        [[ -e $dev && $dev == "$cur"* ]] && COMPREPLY+=("$dev")
    done
    if [[ $cur == /* && $cur != /dev/tty* ]]; then
        compopt -o filenames 2>/dev/null
        mapfile -t -O ${#COMPREPLY[@]} COMPREPLY < <(compgen -f -- "$cur")
    fi
}

# The [sections] of the configuration file.
_vexa_profiles() {
    local conf=${XDG_CONFIG_HOME:-$HOME/.config}/vexa/vexa.conf line names=()
    [[ -r $conf ]] || return
    while IFS= read -r line; do
        [[ $line =~ ^[[:space:]]*\[[[:space:]]*([^][:space:]]+)[[:space:]]*\] ]] &&
            names+=("${BASH_REMATCH[1]}")
    done < "$conf"
    COMPREPLY=($(compgen -W "${names[*]}" -- "$1"))
}

_vexa() {
    local cur=${COMP_WORDS[COMP_CWORD]} prev=${COMP_WORDS[COMP_CWORD - 1]}
    local options="--com1 --com2 --baud1 --baud2 --flow1 --flow2 --dtr1 --rts1 --dtr2 --rts2
        --log --log1 --log2 --log-time --log-format --open --headless --script --scale --fullscreen --size --rsc-dir --trace
        --profile --no-config -h --help -V --version"
    COMPREPLY=()
    case $prev in
        --com1 | --com2)
            _vexa_lines "$cur"
            return
            ;;
        --script | --trace | --log | --log1 | --log2)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -f -- "$cur")
            return
            ;;
        --rsc-dir)
            compopt -o filenames 2>/dev/null
            mapfile -t COMPREPLY < <(compgen -d -- "$cur")
            return
            ;;
        --profile)
            _vexa_profiles "$cur"
            return
            ;;
        --baud1 | --baud2)
            COMPREPLY=($(compgen -W "9600 19200 38400 57600 115200 230400 460800 921600 1000000" -- "$cur"))
            return
            ;;
        --flow1 | --flow2)
            COMPREPLY=($(compgen -W "none rtscts xonxoff" -- "$cur"))
            return
            ;;
        --dtr1 | --rts1 | --dtr2 | --rts2)
            COMPREPLY=($(compgen -W "on off" -- "$cur"))
            return
            ;;
        --log-time)
            COMPREPLY=($(compgen -W "wall mono delta" -- "$cur"))
            return
            ;;
        --log-format)
            COMPREPLY=($(compgen -W "text hex" -- "$cur"))
            return
            ;;
        --scale)
            COMPREPLY=($(compgen -W "1 2 3 4 5 6 7 8" -- "$cur"))
            return
            ;;
        --size)
            COMPREPLY=($(compgen -W "640x400 640x480 800x600 1024x768" -- "$cur"))
            return
            ;;
    esac
    # A word that is no option is the device for COM1.
    if [[ $cur != -* ]]; then
        _vexa_lines "$cur"
        return
    fi
    COMPREPLY=($(compgen -W "$options" -- "$cur"))
}

complete -F _vexa vexa
