# bash completion for ucv: long option names after "--", file names
# elsewhere and after --output=. Options come first: from the first file
# name on ("-", standard input, is one), and after a bare "--", every word
# is completed as a file name.

_ucv_long_options="--base64 --euc --euc-input --fj --help --jis --jis-input --mac --mime
--mime-input --msdos --sjis --sjis-input --unix --version --windows --hiragana --katakana
--katakana-hiragana --guess --cp932 --no-cp932 --x0212 --utf8 --utf16 --ms-ucs-map
--utf8-input --utf16-input --overwrite --cap-input --url-input --numchar-input --no-output
--debug --cp932inv --prefix= --list --output="

_ucv() {
    local cur=${COMP_WORDS[COMP_CWORD]} i options=1 word
    # bash splits a word at "=" (COMP_WORDBREAKS): --output=FILE arrives as
    # "--output" "=" "FILE", and the "=" and its value belong to the option.
    for ((i = 1; i < COMP_CWORD; i++)); do
        word=${COMP_WORDS[i]}
        if [[ $word == = ]]; then
            ((i++))
            continue
        fi
        [[ $word == -- || $word == - || $word != -* ]] && options=0
    done
    local before=${COMP_WORDS[COMP_CWORD - 1]} option=
    if ((options)); then
        if [[ $cur == = ]]; then
            option=$before
            cur=
        elif [[ $before == = && COMP_CWORD -ge 2 ]]; then
            option=${COMP_WORDS[COMP_CWORD - 2]}
        fi
    fi
    local IFS=$'\n'
    if [[ $option == --output ]]; then
        COMPREPLY=($(compgen -f -- "$cur"))
    elif [[ -n $option ]]; then
        COMPREPLY=() # --prefix= takes characters, not names
    elif ((options)) && [[ $cur == --output=* ]]; then
        # Where "=" does not split words: the names come with the option.
        COMPREPLY=($(compgen -f -P --output= -- "${cur#--output=}"))
        compopt +o filenames 2>/dev/null
    elif ((options)) && [[ $cur == --* ]]; then
        IFS=$' \t\n'
        COMPREPLY=($(compgen -W "$_ucv_long_options" -- "$cur"))
        # Option names are no file names: an "=" is not to be escaped.
        compopt +o filenames 2>/dev/null
        # --prefix= and --output= take their values right after the "=".
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _ucv ucv
