#!/usr/bin/env bash
# Builds a release build and measures, in one run, on a table of 64,001
# records of six fields (TEXT, NUMBER, TRUE/FALSE, DATE, TIME, DATE/TIME):
#   quorva dump FILE > /dev/null        against   sqlite3 DB 'select * from t'
#   (the median's ratio to sqlite3's, which should be at most 0.5)
#   quorva add FILE ... (one record)    \
#   quorva set FILE 32000 ... (longer)   > against   cp FILE copy && sync copy
#   quorva delete FILE 32000            /
#   a Find over all fields that matches nothing, and the statistics of the
#   NUMBER column (bench/tools_time), against quorva dump
#   a filter on a title over all fields, and the value counts of the title
#   column (64,001 distinct), against quorva dump
#   quorva export FILE > /dev/null      against   sqlite3 -csv DB 'select * from t'
#   quorva import EMPTY CSV (all rows)  against   sqlite3 EMPTYDB '.import --csv CSV t'
#   quorva sql FOLDER 'SELECT count(*) ...', 'SELECT sum(Price) ...'
#                                       against   quorva export
#   quorva sql on Big among 1,000 small databases, and on one of 2,000
#   copies of one database, against quorva list of the same folder; the bytes
#   a rowid lookup reads (strace), the peak memory of a full scan of Big and
#   of a 10-record table
#   quorva sql --write 'UPDATE ... SET Price = Price + 1' (every record)
#                                       against   quorva import (all rows)
#   Add Record, Modify Record and Delete Record from the screens
#   (bench/screens_time, headless 80 x 24), timed inside from the key that
#   commits the change to the next key wait, against cp + sync
#   the record browser opened on it to its first painted grid, and its peak
#   memory (bench/browse_time, headless 80 x 24), against quorva dump
#   a Down, Right, Page Down and End key in that grid against the same key in
#   a grid of 10 records; Change View, then Down and Right in the form
#   and on a table of the six types as sqlite3 holds them: quorva dump, export
#   and import against sqlite3's select, select -csv and .import --csv
# The append goes to a 64,000-record copy (a table holds at most 64,001
# records, so the full one refuses it) and makes it 64,001; set and delete
# work on a copy of the full one. Each run starts from a fresh copy, flushed to
# disk before the clock starts: a change rewrites the whole file and flushes
# it, as cp + sync does. Wall times over RUNS runs (default 10): median and
# best, and the median's ratio to cp + sync's.
#   bench/measure.sh [RUNS]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
runs=${1:-10}
build="$root/build/bench"

. "$root/scripts/deps.sh"
quorva_need_packages "${QUORVA_BUILD_PACKAGES[@]}" libbenchmark-dev sqlite3 bc strace
if [ ! -f "$build/build.ninja" ]; then
  cmake -S "$root" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release -DQUORVA_BENCH=ON -DQUORVA_TESTS=OFF >&2
fi
cmake --build "$build" --target quorva make_bench_db engine_bench tools_time browse_time screens_time >&2

work=$(mktemp -d "${TMPDIR:-/tmp}/quorva-measure-XXXXXX")
trap 'rm -rf "$work"' EXIT
export XDG_STATE_HOME="$work/state"   # the rebuild's temporary file lands here
quorva="$build/quorva"
"$build/bench/make_bench_db" "$work/full.pdb" 64001
"$build/bench/make_bench_db" "$work/almost.pdb" 64000
"$build/bench/make_bench_db" "$work/ten.pdb" 10

# The same rows in sqlite, from Quorva's own dump, in six typed columns.
"$quorva" dump "$work/full.pdb" > "$work/rows.tsv"
sqlite3 "$work/full.db" <<SQL
create table t(Title text, Price real, Read text, Bought text, At text, Stamp text);
.mode tabs
.import --skip 1 $work/rows.tsv t
SQL
rows=$(sqlite3 "$work/full.db" 'select count(*) from t')
[ "$rows" = 64001 ] || { echo "sqlite holds $rows rows, not 64001" >&2; exit 1; }

now() { date +%s%N; }
# measure NAME PREPARE COMMAND [BASE_US]: PREPARE runs untimed before every
# run; with BASE_US the median's ratio to it is shown. Sets median_us.
declare -a table
median_us=0
measure() {
  local name=$1 prepare=$2 command=$3 base=${4:-} times=() start end
  for ((i = 0; i < runs; i++)); do
    eval "$prepare"
    start=$(now)
    eval "$command"
    end=$(now)
    times+=($(( (end - start) / 1000 )))
  done
  local sorted
  sorted=$(printf '%s\n' "${times[@]}" | sort -n)
  local best median
  best=$(echo "$sorted" | sed -n 1p)
  median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
  median_us=$median
  local ratio=""
  [ -n "$base" ] && ratio=$(printf '%9.2fx' "$(echo "$median / $base" | bc -l)")
  table+=("$(printf '%-44s %10.1f %10.1f %s' "$name" "$(echo "$median / 1000" | bc -l)" "$(echo "$best / 1000" | bc -l)" \
    "$ratio")")
}

# The CSV both imports read: Quorva's export of the same rows.
"$quorva" export --output "$work/rows.csv" "$work/full.pdb"
fresh_empty() {
  rm -f "$work/empty.pdb" "$work/empty.db"
  "$quorva" create "$work/empty.pdb" Title:TEXT Price:NUMBER Read:TRUE/FALSE Bought:DATE At:TIME Stamp:DATE/TIME
  sqlite3 "$work/empty.db" 'create table t(Title text, Price real, Read text, Bought text, At text, Stamp text)'
}
# The import rebuilt the same records (the header's name and dates differ).
imported_ok() { cmp -s <(tail -c +79 "$work/empty.pdb") <(tail -c +79 "$work/full.pdb"); }

added_ok() { [ "$("$quorva" info "$work/add.pdb" | awk -F'\t' '$1 == "records" {print $2}')" = 64001 ]; }

measure "sqlite3 'select * from t' > /dev/null" ":" "sqlite3 \"$work/full.db\" 'select * from t' > /dev/null"
select_us=$median_us
measure "quorva dump (64,001 records) > /dev/null" ":" "\"$quorva\" dump \"$work/full.pdb\" > /dev/null" "$select_us"
dump_us=$median_us
measure "cp FILE copy && sync copy" "rm -f \"$work/copy.pdb\"; sync" \
  "cp \"$work/full.pdb\" \"$work/copy.pdb\" && sync \"$work/copy.pdb\""
copy_us=$median_us
measure "quorva add (64,000 -> 64,001 records)" "cp \"$work/almost.pdb\" \"$work/add.pdb\"; sync" \
  "\"$quorva\" add \"$work/add.pdb\" 'Dune' 9.5 TRUE 2007-03-15 09:05 '2007-03-15 09:05:30'" "$copy_us"
added_ok || { echo "the add did not leave 64,001 records" >&2; exit 1; }
measure "quorva set 32000 (a longer record)" "cp \"$work/full.pdb\" \"$work/change.pdb\"; sync" \
  "\"$quorva\" set \"$work/change.pdb\" 32000 'A much longer title than before' 1.25 FALSE 2001-02-03 04:05 \
  '2001-02-03 04:05:06'" "$copy_us"
measure "quorva delete 32000" "cp \"$work/full.pdb\" \"$work/change.pdb\"; sync" \
  "\"$quorva\" delete \"$work/change.pdb\" 32000" "$copy_us"
[ "$("$quorva" info "$work/change.pdb" | awk -F'\t' '$1 == "records" {print $2}')" = 64000 ] ||
  { echo "the delete did not leave 64,000 records" >&2; exit 1; }

# From the screens: each run on a fresh, flushed copy; the time comes from
# inside the process, so opening the browser on 64,001 records is left out.
screens() {
  local name=$1 source=$2 mode=$3 times=()
  for ((i = 0; i < runs; i++)); do
    cp "$work/$source" "$work/screens.pdb"
    sync
    times+=("$("$build/bench/screens_time" "$mode" "$work/screens.pdb")")
  done
  printf '%s\n' "${times[@]}" | grep -qv 'busy mark shown' && { echo "$name: no busy mark during the write" >&2; exit 1; }
  local sorted median best
  sorted=$(printf '%s\n' "${times[@]}" | awk '{print $1}' | sort -n)
  median=$(echo "$sorted" | sed -n "$(( (runs + 1) / 2 ))p")
  best=$(echo "$sorted" | sed -n 1p)
  table+=("$(printf '%-44s %10.1f %10.1f %9.2fx' "$name" "$median" "$best" "$(echo "$median * 1000 / $copy_us" | bc -l)")")
}
screens "screens: Add Record (64,000 -> 64,001)" almost.pdb add
screens "screens: Modify Record 32000 (longer)" full.pdb modify
screens "screens: Delete Record 32000" full.pdb delete
measure "Find, all fields, no match" ":" "\"$build/bench/tools_time\" find \"$work/full.pdb\" zzqzz > /dev/null"
[ "$("$build/bench/tools_time" find "$work/full.pdb" zzqzz)" = "0 matches" ] || { echo "the find matched" >&2; exit 1; }
measure "statistics of the NUMBER column" ":" "\"$build/bench/tools_time\" stats \"$work/full.pdb\" 1 > /dev/null"
# A filter and a column's value counts against quorva dump (at most 1x).
measure "filter on Dune, all fields (vs dump)" ":" \
  "\"$build/bench/tools_time\" filter \"$work/full.pdb\" Dune > /dev/null" "$dump_us"
measure "value counts of 64,001 titles (vs dump)" ":" \
  "\"$build/bench/tools_time\" counts \"$work/full.pdb\" 0 > /dev/null" "$dump_us"
[ "$("$build/bench/tools_time" counts "$work/full.pdb" 0)" = "64001 values" ] || { echo "the counts were wrong" >&2; exit 1; }
measure "quorva export (64,001 records) > /dev/null" ":" "\"$quorva\" export \"$work/full.pdb\" > /dev/null"
export_us=$median_us
# quorva sql on a folder holding the one table: every record loaded into an
# in-memory SQLite table, then counted; its ratio is to the export's median.
mkdir -p "$work/sqldocs"
cp "$work/full.pdb" "$work/sqldocs/full.pdb"
table_name=$("$quorva" info "$work/full.pdb" | awk -F'\t' '$1 == "name" {print $2}')
count_sql="SELECT count(*) FROM \"$table_name\""
[ "$("$quorva" sql "$work/sqldocs" "$count_sql" | tail -1)" = 64001 ] || { echo "quorva sql counted wrong" >&2; exit 1; }
measure "quorva sql: count(*) of 64,001 (vs export)" ":" \
  "\"$quorva\" sql \"$work/sqldocs\" '$count_sql' > /dev/null" "$export_us"
sum_sql="SELECT sum(Price) FROM \"$table_name\""
measure "quorva sql: sum(Price) of 64,001 (vs export)" ":" \
  "\"$quorva\" sql \"$work/sqldocs\" '$sum_sql' > /dev/null" "$export_us"
lookup_sql="SELECT * FROM \"$table_name\" WHERE rowid = 32000"
measure "quorva sql: rowid = 32000 (vs export)" ":" \
  "\"$quorva\" sql \"$work/sqldocs\" '$lookup_sql' > /dev/null" "$export_us"
alone_us=$median_us
# Bytes the lookup reads of the table's file, counted by strace.
lookup_read=$(strace -f -e trace=pread64,read,openat -e signal=none -o "$work/strace.txt" \
  "$quorva" sql "$work/sqldocs" "$lookup_sql" > /dev/null && awk '
  /openat\(.*sqldocs\/full.pdb/ { split($0, a, "= "); fd[a[2] + 0] = 1 }
  /(pread64|read)\(/ { s = $0; sub(/^[0-9]+ +/, "", s); sub(/^[a-z0-9]+\(/, "", s); split(s, b, ",")
                       if ((b[1] + 0) in fd) { split($0, a, "= "); n += a[2] } }
  END { print n + 0 }' "$work/strace.txt")

# Big among 1,000 small databases of other names; 2,000 copies of one.
mkdir -p "$work/many" "$work/copies"
cp "$work/full.pdb" "$work/many/full.pdb"
for ((i = 0; i < 1000; i++)); do "$quorva" create "$work/many/small$i.pdb" "Name:TEXT" > /dev/null; done
for ((i = 0; i < 2000; i++)); do cp "$work/ten.pdb" "$work/copies/copy$i.pdb"; done
measure "quorva sql: count(*) of 64,001 (vs rowid lookup)" ":" \
  "\"$quorva\" sql \"$work/sqldocs\" '$count_sql' > /dev/null" "$alone_us"
count_alone_us=$median_us
measure "quorva list (Big + 1,000 small)" ":" "\"$quorva\" list \"$work/many\" > /dev/null"
list_many_us=$median_us
measure "quorva sql: count(*) of Big among 1,000 (vs list)" ":" \
  "\"$quorva\" sql \"$work/many\" '$count_sql' > /dev/null" "$list_many_us"
many_us=$median_us
measure "quorva list (2,000 copies of one)" ":" "\"$quorva\" list \"$work/copies\" > /dev/null"
list_copies_us=$median_us
ten_name=$("$quorva" info "$work/ten.pdb" | awk -F'\t' '$1 == "name" {print $2}')
measure "quorva sql: count(*) of copy 1,000 of 2,000 (vs list)" ":" \
  "\"$quorva\" sql \"$work/copies\" 'SELECT count(*) FROM \"${ten_name}_1000\"' > /dev/null 2>&1" "$list_copies_us"
measure "sqlite3 -csv 'select * from t' > /dev/null" ":" "sqlite3 -csv \"$work/full.db\" 'select * from t' > /dev/null"
measure "quorva import (64,001 rows, empty table)" "fresh_empty" \
  "\"$quorva\" import \"$work/empty.pdb\" \"$work/rows.csv\""
imported_ok || { echo "the import did not rebuild the same records" >&2; exit 1; }
import_us=$median_us
fresh_update() { rm -rf "$work/upd"; mkdir -p "$work/upd"; cp "$work/full.pdb" "$work/upd/full.pdb"; sync "$work/upd/full.pdb"; }
measure "quorva sql --write: UPDATE 64,001 (vs import)" "fresh_update" \
  "\"$quorva\" sql --write \"$work/upd\" 'UPDATE \"$table_name\" SET Price = Price + 1'" "$import_us"
measure "sqlite3 '.import --csv' (empty table)" "fresh_empty" \
  "sqlite3 \"$work/empty.db\" \".import --csv --skip 1 $work/rows.csv t\""
[ "$(sqlite3 "$work/empty.db" 'select count(*) from t')" = 64001 ] ||
  { echo "sqlite imported too few rows" >&2; exit 1; }

# The table of every type the design view makes: Name TEXT ("Customer 000001
# of the list"), Price NUMBER (0.5, 1.75, 3, ...), Active TRUE/FALSE
# alternating, Born DATE from 1950-01-01 on, Alarm TIME, Stamp DATE/TIME;
# sqlite3 holds the same rows from quorva's export. Its three ratios (dump,
# export, import to sqlite3's) are printed below the table.
awk 'function civil(days,   z, era, doe, yoe, y, doy, mp, d, m) {
       z = days + 719468; era = int(z / 146097); doe = z - era * 146097
       yoe = int((doe - int(doe / 1460) + int(doe / 36524) - int(doe / 146096)) / 365)
       y = yoe + era * 400; doy = doe - (365 * yoe + int(yoe / 4) - int(yoe / 100))
       mp = int((5 * doy + 2) / 153); d = doy - int((153 * mp + 2) / 5) + 1
       m = mp < 10 ? mp + 3 : mp - 9
       return sprintf("%04d-%02d-%02d", y + (m <= 2), m, d)
     }
     BEGIN {
       printf "Name,Price,Active,Born,Alarm,Stamp\r\n"
       for (i = 0; i < 64001; i++) {
         price = sprintf("%.2f", 0.5 + 1.25 * i); sub(/0+$/, "", price); sub(/\.$/, "", price)
         s = i * 3607
         printf "Customer %06d of the list,%s,%s,%s,%02d:%02d,%sT%02d:%02d:%02d\r\n", i + 1, price,
           i % 2 ? "FALSE" : "TRUE", civil(-7305 + i % 29000), int(i / 60) % 24, i % 60,
           civil(-7305 + int(s / 86400)), int(s / 3600) % 24, int(s / 60) % 60, s % 60
       }
     }' > "$work/six.csv"
six_fields="Name:TEXT Price:NUMBER Active:TRUE/FALSE Born:DATE Alarm:TIME Stamp:DATE/TIME"
six_table='create table t(Name text, Price real, Active text, Born text, Alarm text, Stamp text)'
rm -f "$work/six.pdb"
"$quorva" create "$work/six.pdb" $six_fields
"$quorva" import "$work/six.pdb" "$work/six.csv"
"$quorva" export --output "$work/six-rows.csv" "$work/six.pdb"
cmp -s "$work/six.csv" "$work/six-rows.csv" || { echo "the six-field table did not export as it was imported" >&2; exit 1; }
sqlite3 "$work/six.db" "$six_table" ".import --csv --skip 1 $work/six.csv t"
fresh_six() {
  rm -f "$work/six-empty.pdb" "$work/six-empty.db"
  "$quorva" create "$work/six-empty.pdb" $six_fields
  sqlite3 "$work/six-empty.db" "$six_table"
}
declare -a ratios
measure "six types: sqlite3 'select * from t'" ":" "sqlite3 \"$work/six.db\" 'select * from t' > /dev/null"
measure "six types: quorva dump" ":" "\"$quorva\" dump \"$work/six.pdb\" > /dev/null" "$median_us"
ratios+=("dump $(echo "${table[-1]}" | awk '{print $NF}')")
measure "six types: sqlite3 -csv 'select * from t'" ":" "sqlite3 -csv \"$work/six.db\" 'select * from t' > /dev/null"
measure "six types: quorva export" ":" "\"$quorva\" export \"$work/six.pdb\" > /dev/null" "$median_us"
ratios+=("export $(echo "${table[-1]}" | awk '{print $NF}')")
measure "six types: sqlite3 '.import --csv'" "fresh_six" \
  "sqlite3 \"$work/six-empty.db\" \".import --csv --skip 1 $work/six.csv t\""
measure "six types: quorva import" "fresh_six" "\"$quorva\" import \"$work/six-empty.pdb\" \"$work/six.csv\"" "$median_us"
ratios+=("import $(echo "${table[-1]}" | awk '{print $NF}')")
cmp -s <(tail -c +79 "$work/six-empty.pdb") <(tail -c +79 "$work/six.pdb") ||
  { echo "the six-field import did not rebuild the same records" >&2; exit 1; }
measure "browser: open to the first painted grid" ":" "\"$build/bench/browse_time\" \"$work/full.pdb\" > /dev/null"

# The same from inside the process: start of the browser to its first painted
# screen, without the process's start and end.
inside=$(for ((i = 0; i < runs; i++)); do "$build/bench/browse_time" "$work/full.pdb" | awk '{print $1}'; done | sort -n)
table+=("$(printf '%-44s %10s %10s' "browser: the same, timed inside" \
  "$(echo "$inside" | sed -n "$(( (runs + 1) / 2 ))p")" "$(echo "$inside" | sed -n 1p)")")

# Per key, from inside: the mean cost of 500 presses, painting included, in
# the 64,001-record grid and in a 10-record one; the best of RUNS runs.
best_key() { for ((i = 0; i < runs; i++)); do "$build/bench/browse_time" "$1" "$2" 500 | awk '{print $1}'; done | sort -n | sed -n 1p; }
keys=()
for key in down right pagedown end; do
  keys+=("$(printf '%-44s %10s %10s' "key $key (us): 64,001 rows vs 10 rows" \
    "$(best_key "$work/full.pdb" $key)" "$(best_key "$work/ten.pdb" $key)")")
done
# Change View to the form on the first record, then Down (fields, then
# records) or Right (records) in it: the mean cost of a key, and the switch.
for key in formdown formright; do
  keys+=("$(printf '%-44s %s' "$key on 64,001 records:" "$("$build/bench/browse_time" "$work/full.pdb" $key 200)")")
done
# Sort by Column on the 64,001 records (a text column, a number column), from
# inside, against the same run's open to the first painted grid: the median
# of RUNS runs each; the aim is at most 1x.
median_of() { sort -n | sed -n "$(( (runs + 1) / 2 ))p"; }
open_ms=$(echo "$inside" | sed -n "$(( (runs + 1) / 2 ))p")
for key in sorttext sortnumber; do
  sort_ms=$(for ((i = 0; i < runs; i++)); do "$build/bench/browse_time" "$work/full.pdb" $key 1 | awk '{print $1}'; done | median_of)
  keys+=("$(printf '%-44s %s' "$key on 64,001 records (ms):" \
    "$sort_ms vs open $open_ms: $(awk -v a="$sort_ms" -v b="$open_ms" 'BEGIN {printf "%.2fx", a / b}')")")
done
browse_peak=$("$build/bench/browse_time" "$work/full.pdb" | sed 's/.*peak \([0-9]*\) KB/\1/')

echo
echo "64,001 records, $(stat -c %s "$work/full.pdb") bytes; $runs runs each, wall time in ms"
printf '%-44s %10s %10s %10s\n' "operation" "median" "best" "ratio"
printf '%s\n' "${table[@]}"
echo "ratio: the dump's to sqlite3's select (at most 0.5 is the aim); every other one's to cp + sync"
echo "six types, each to its sqlite3 yardstick (at most 0.5 is the aim): ${ratios[*]}"
if [ -x /usr/bin/time ]; then
  fresh_empty
  peak=$(/usr/bin/time -f %M "$quorva" import "$work/empty.pdb" "$work/rows.csv" 2>&1 >/dev/null)
  base=$(/usr/bin/time -f %M "$quorva" info "$work/full.pdb" 2>&1 >/dev/null | tail -1)
  size=$(( $(stat -c %s "$work/empty.pdb") / 1024 ))
  echo "peak memory of the import: $peak KB (quorva info: $base KB; the new file: $size KB)"
fi
echo "rowid = 32000 read $lookup_read of $(stat -c %s "$work/full.pdb") bytes of the file"
echo "Big among 1,000: $((many_us / 1000)) ms; the aim is at most list + 1.2 x alone:" \
  "$(( (list_many_us + count_alone_us * 12 / 10) / 1000 )) ms"
if [ -x /usr/bin/time ]; then
  mkdir -p "$work/tendocs" && cp "$work/ten.pdb" "$work/tendocs/"
  scan() { /usr/bin/time -f %M "$quorva" sql "$1" "SELECT sum(Price), max(Title), min(Stamp) FROM \"$2\"" 2>&1 >/dev/null | tail -1; }
  echo "peak memory of a full scan: $(scan "$work/sqldocs" "$table_name") KB for 64,001 records," \
    "$(scan "$work/tendocs" "$ten_name") KB for 10"
fi
echo
printf '%s\n' "${keys[@]}"
echo "browser peak memory with the 64,001-record grid open: $((browse_peak / 1024)) MB ($browse_peak KB)"
