# Reads a benchmark program's table and prints every figure beside its target: a counter NAME_min
# (at least) or NAME_max (at most) beside a counter NAME on the same row gives a line "MET ..." or,
# past the target, "MISS ...". The table writes counters with SI suffixes (k M G above one, m u n
# below) and a time per item with "s" after them ("36.0ns"), so each is read back.
function value(text,    unit, scale) {
  if (text ~ /[0-9.kMGmun]s$/)
    text = substr(text, 1, length(text) - 1)
  unit = substr(text, length(text))
  scale = unit == "k" ? 1e3 : unit == "M" ? 1e6 : unit == "G" ? 1e9 : unit == "m" ? 1e-3 : unit == "u" ? 1e-6 : unit == "n" ? 1e-9 : 1
  if (scale != 1)
    text = substr(text, 1, length(text) - 1)
  return text * scale
}
/^BM_/ {
  delete counters
  for (i = 2; i <= NF; i++)
    if (split($i, pair, "=") == 2)
      counters[pair[1]] = pair[2]
  for (name in counters) {
    base = substr(name, 1, length(name) - 4)
    kind = substr(name, length(name) - 3)
    if ((kind != "_min" && kind != "_max") || !(base in counters))
      continue
    figure = value(counters[base])
    target = value(counters[name])
    missed = kind == "_min" ? (figure < target) : (figure > target)
    printf "%s %s %s: %s %s, target at %s %s\n", missed ? "MISS" : "MET", program, $1, base, counters[base],
           kind == "_min" ? "least" : "most", counters[name]
  }
}
