#!/usr/bin/env bash
# The command line of talivo as a user meets it:
# - exit statuses: help and version 0, a wrong command line 2 with a
#   message, a failure 1;
# - every option the help explains is taken by the program with a value of
#   its kind (a table of such values below: an option added without one
#   fails here);
# - talivo voices lists the voice sections of the build's settings with the
#   rate and coding of their voices;
# - the README's command-line block is talivo --help as it is, and the
#   manual page made from it renders and explains every option.
# Usage: cli.sh TALIVO DATA_DIR MANUAL_PAGE README WORK_DIR
set -uo pipefail
talivo=$1 data=$2 manual=$3 readme=$4 work=$5
export TALIVO_REGISTRY=$data/talivo.reg
mkdir -p "$work"
fail=0
bad() { echo "FAIL: $*"; fail=1; }

# STATUS | TEXT expected in the output | arguments
while IFS='|' read -r want text args; do
  [ -z "$want" ] && continue
  eval "set -- $args"
  out=$("$talivo" "$@" 2>&1 </dev/null)
  got=$?
  [ "$got" = "$want" ] || bad "talivo $args: exit status $got, expected $want: $out"
  grep -qF -- "$text" <<<"$out" || bad "talivo $args: no \"$text\" in: $out"
done <<'EOF'
0|Usage: talivo COMMAND|--help
0|Usage: talivo COMMAND|-h
0|Usage: talivo say|say --help
0|Usage: talivo say|say -o x.wav --help
0|Usage: talivo analyse|analyse --help
0|Usage: talivo voices|voices --help
0|talivo 0.1 (build |--version
2|no command given|
2|there is no command speak|speak
2|talivo say has no option --bogus|say --bogus hello
2|the option --rate needs a value (N)|say --rate
2|the option -o needs a value (FILE)|say hello -o
2|--gain takes a whole number from 0 to 100000, not "loud"|say --gain loud hello
2|--rate takes a whole number from 1 to 100000, not "0"|say --rate 0 hello
2|there is no voice section Nosuch|say --voice Nosuch hello
2|talivo analyse has no option --gain|analyse --gain 5 hello
2|the option --upto needs a value (MODULE)|analyse --upto
2|there is no voice section Nosuch|analyse --voice Nosuch hello
2|talivo voices takes no text|voices Kal16
1|the module waveout is not in the chain analysed|analyse --upto waveout hello
EOF
TALIVO_REGISTRY=/nonexistent/talivo.reg "$talivo" voices >/dev/null 2>&1
[ $? = 1 ] || bad "talivo voices without settings: exit status not 1"

# Every option of the help of say and analyse, with a value it takes.
declare -A value=(
  [say -o]=$work/o.wav [say --voice]=Kal8 [say --rate]=120 [say --pitch]=110 [say --gain]=80
  [say --events]=$work/events.txt [say --format]=flac [say --rate-hz]=22050
  [say --ssml]='<speak>Hello.</speak>' [analyse --ssml]='<speak>Hello.</speak>'
  [analyse --upto]=ini [analyse --voice]=Kal8 [analyse --trace]=$work/trace.txt [analyse --prm]=/V
)
LC_ALL=C MANWIDTH=80 man -l "$manual" >"$work/manual.txt" 2>/dev/null
for cmd in say analyse; do
  options=$("$talivo" "$cmd" --help | sed -n 's/^  \(-[^ ,]*\)\( [A-Z]*\)\{0,1\} .*/\1/p' | grep -v -e '^-h$')
  [ -n "$options" ] || bad "no option in talivo $cmd --help"
  for o in $options; do
    v=${value["$cmd $o"]-}
    if [ -z "$v" ]; then bad "no value of talivo $cmd $o in this test's table"; continue; fi
    # An option without a value (--ssml) is given its text as the value.
    text=(Hello.)
    [[ $v == "<speak"* ]] && text=()
    if [ "$cmd" = say ]; then
      out=$(timeout 120 "$talivo" say -o "$work/option.wav" "$o" "$v" "${text[@]}" 2>&1)
    else
      out=$(timeout 120 "$talivo" analyse "$o" "$v" "${text[@]}" 2>&1)
    fi
    [ $? = 0 ] || bad "talivo $cmd $o $v: $out"
    grep -qE -- "^ +$o( |\$)" "$work/manual.txt" || bad "the manual page does not explain $o"
  done
done

# talivo voices: the sections with a data directory, in the file's order.
sections=$(awk '/^\[/ { s = substr($0, 2, length($0) - 2) } /^Data *=/ { print s }' "$TALIVO_REGISTRY")
listed=$("$talivo" voices | awk 'NR > 1 { print $1 }')
[ "$listed" = "$sections" ] || bad "talivo voices lists \"$(echo $listed)\", the settings hold \"$(echo $sections)\""
"$talivo" voices >"$work/voices.txt" || bad "talivo voices failed"
while read -r section rate coding; do
  grep -qE "^$section( \*)? +kal[a-z]? +en-US +$rate +$coding +male\$" "$work/voices.txt" ||
    bad "talivo voices: no \"$section ... $rate $coding male\" in: $(cat "$work/voices.txt")"
done <<'EOF'
Kal16 16000 linear
Kal8 8000 linear
KalALaw 16000 A-law
KalMuLaw 16000 mu-law
KalTrame 16000 trame
EOF
grep -q '^Kal16 \*' "$work/voices.txt" || bad "talivo voices does not mark the default voice Kal16"

# The README's block and the manual page.
awk '/^<!-- The output of talivo --help/ { on = 1; next } on && /^```$/ { if (in_block) exit; in_block = 1; next }
     in_block { print }' "$readme" >"$work/readme_help.txt"
"$talivo" --help >"$work/help.txt"
diff -u "$work/help.txt" "$work/readme_help.txt" >"$work/readme.diff" ||
  bad "the README's command-line block is not talivo --help (diff in $work/readme.diff)"
[ -s "$manual" ] || bad "no manual page $manual"
warnings=$(MANWIDTH=80 man --warnings -l "$manual" 2>&1 >/dev/null)
[ -z "$warnings" ] || bad "the manual page renders with warnings: $warnings"
grep -q '^EXAMPLES' "$work/manual.txt" || bad "the manual page has no examples"

[ $fail = 0 ] && echo "talivo's command line: statuses, options, voices, README and manual agree"
exit $fail
