# bash completion for ucv: long option names after "--", file names
# elsewhere. Options come first: from the first file name on, and after a
# bare "--", every word is completed as a file name.

_ucv_long_options="--base64 --euc --euc-input --fj --help --jis --jis-input --mac --mime
--mime-input --msdos --sjis --sjis-input --unix --version --windows --hiragana --katakana
--katakana-hiragana --guess --cp932 --no-cp932 --x0212 --utf8 --utf16 --ms-ucs-map
--utf8-input --utf16-input --overwrite --cap-input --url-input --numchar-input --no-output
--debug --cp932inv --prefix= --strict --lossy"

_ucv() {
    local cur=${COMP_WORDS[COMP_CWORD]} i options=1
    for ((i = 1; i < COMP_CWORD; i++)); do
        [[ ${COMP_WORDS[i]} == -- || ${COMP_WORDS[i]} != -* ]] && options=0
    done
    local IFS=$'\n'
    if ((options)) && [[ $cur == --* ]]; then
        IFS=$' \t\n'
        COMPREPLY=($(compgen -W "$_ucv_long_options" -- "$cur"))
        # --prefix= takes its characters right after the "=".
        [[ ${#COMPREPLY[@]} -eq 1 && ${COMPREPLY[0]} == *= ]] && compopt -o nospace 2>/dev/null
    else
        COMPREPLY=($(compgen -f -- "$cur"))
    fi
}
complete -o filenames -F _ucv ucv
