#!/usr/bin/env bash
# Walks the program as a keyboard user meets it on a fresh device, the way ./run starts it: a
# virtual X display (Xvfb) with the openbox window manager, zuv_server with a new demo firm on
# loopback, zuv_web against it. Only keys are sent (xdotool): device activation by the mailed code,
# login, firm choice, the module selector, the modules opened and closed by keys, a partner added in
# Šifarnici (checked in the server's database), a goods invoice of three items saved, printed to a
# PDF, posted to the ledger, its e-invoice prepared, its storno formed and a copy made, a point-of-sale
# receipt sold and paid in cash and by card, the e-invoice sent, a sent dispatch note's start of
# drive with its signed PDF, a new dispatch note made, kept among the prepared ones, opened from there
# and sent, a fiscal receipt read from its link and saved, every report page of the
# Finansijsko and Robno menus opened and closed by Escape, help by F1 in each module, the server stopped and
# started again (the wait panel and its recovery), desktop mode (its business year changed to 2025,
# Finansijsko's orders of that year read, and back), in eKnjiženje a supplier's receipt
# read by its link and posted, the fiscal sales export imported (a register of two warehouses given
# one by F2) and a bank statement imported with its open question answered and posted (its proposal
# and review read off the screen by OCR: what Enter answers must be in sight), and the exit
# question. After each step the whole screen goes to
# build/dev/screenshots/walk/NN-step.png; a step that does not see what it waits for is reported
# and the walk goes on. Not part of ./test.
#
#   scripts/walk_run.sh            builds zuv_web and zuv_server first (ZUV_JOBS jobs, default 3)
#   WALK_NO_BUILD=1 scripts/walk_run.sh
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
root=$PWD
bin=$root/build/dev
shots=$bin/screenshots/walk

if [ -z "${WALK_NO_BUILD:-}" ]; then
  ZUV_JOBS=${ZUV_JOBS:-3} scripts/build.sh dev --target zuv_web zuv_server
fi
for tool in Xvfb openbox xdotool import convert tesseract; do
  command -v "$tool" >/dev/null || { echo "walk: $tool is missing (scripts/setup.sh installs it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/zuv-walk.XXXXXX)
mkdir -p "$shots"
rm -f "$shots"/*.png "$shots"/*.log
pids=()
server_pid=
cleanup() {
  # The program's and the server's output stay beside the screenshots.
  cp "$work/zuv_web.log" "$work/server.log" "$shots/" 2>/dev/null || true
  if [ -n "$server_pid" ]; then kill "$server_pid" 2>/dev/null || true; fi
  for p in "${pids[@]}"; do kill "$p" 2>/dev/null || true; done
  wait 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT

# A display of its own, never one the user works on.
display_number=${WALK_DISPLAY:-$((90 + RANDOM % 100))}
export DISPLAY=:$display_number
Xvfb "$DISPLAY" -screen 0 1366x900x24 -nolisten tcp >"$work/xvfb.log" 2>&1 &
pids+=("$!")
for _ in $(seq 50); do xdpyinfo >/dev/null 2>&1 && break; sleep 0.2; done
openbox >"$work/openbox.log" 2>&1 &
pids+=("$!")
sleep 1

# Tesseract reads one picture at a time on one thread: its own threads would spin against a loaded
# machine's (a read then takes minutes instead of seconds).
export OMP_THREAD_LIMIT=1

# A fresh device and a fresh server: every folder of the program lies in the walk's own folder.
export LOCALAPPDATA=$work/local APPDATA=$work/appdata PROGRAMDATA=$work/programdata
export XDG_CONFIG_HOME=$work/config XDG_DATA_HOME=$work/share XDG_CACHE_HOME=$work/cache
export ZUV_CREDENTIAL_STORE=file
unset DBUS_SESSION_BUS_ADDRESS
data=$work/server
"$bin/appserver/zuv_server" --init-demo "$data" >/dev/null
# As ./run does: the demo firm's report programs go into the program tree the login brings down.
for programs in "$data"/firms/*/APL; do
  [ -d "$programs" ] || continue
  mkdir -p "$data/assets/APL"
  find "$programs" -maxdepth 1 -type f -exec cp -n {} "$data/assets/APL/" \;
  chmod 600 "$data"/assets/APL/*
  break
done
port=$((20000 + RANDOM % 20000))
start_server() {
  # As ./run: the demo's receipt links verify against the server's own pages.
  "$bin/appserver/zuv_server" --port "$port" --data "$data" --verification-site >>"$work/server.log" 2>&1 &
  server_pid=$!
  for _ in $(seq 50); do grep -q "listening on" "$work/server.log" 2>/dev/null && return 0; sleep 0.2; done
  echo "walk: zuv_server did not start" >&2
  return 1
}
stop_server() {
  kill "$server_pid" 2>/dev/null || true
  wait "$server_pid" 2>/dev/null || true
  server_pid=
  : >"$work/server.log"
}
start_server
export ZUV_CENTRAL_SERVER_URL="http://127.0.0.1:$port"
pib=$(sed -n 's/^PIB: *//p' "$data/DEMO.txt" | head -n 1)
email=$(sed -n 's/^e-mail: *//p' "$data/DEMO.txt" | head -n 1)
password=$(sed -n 's/^operater 00: .*lozinka *//p' "$data/DEMO.txt" | head -n 1)

# The home folder too: the print dialog proposes its PDF file there.
mkdir -p "$work/home"
HOME=$work/home "$bin/host/zuv_web" >"$work/zuv_web.log" 2>&1 &
web_pid=$!
pids+=("$web_pid")

step=0
passed=()
failed=()
shot() {
  step=$((step + 1))
  local name
  name=$(printf '%02d-%s' "$step" "$1")
  # xwd reads separate dialogs as black on Xvfb (its multi-visual read); import reads the screen as shown.
  import -window root "$shots/$name.png"
  echo "walk: $name.png"
}
# Waits up to $2 seconds for a window whose title matches $1; prints its id.
window() {
  local id
  for _ in $(seq $((${2:-20} * 5))); do
    id=$(xdotool search --onlyvisible --name "$1" 2>/dev/null | tail -n 1) && [ -n "$id" ] && { echo "$id"; return 0; }
    sleep 0.2
  done
  return 1
}
# The program's log says what it waits for (the start-up checks log their steps).
logged() {
  for _ in $(seq $((${2:-20} * 5))); do grep -q -- "$1" "$work/zuv_web.log" && return 0; sleep 0.2; done
  return 1
}
result() { # name, status
  if [ "$2" -eq 0 ]; then passed+=("$1"); else failed+=("$1"); echo "walk: step $1 did not see what it waited for" >&2; fi
}
same_as() { # picture: the screen now equals it below its top bar (the clock)
  import -window root "$work/now.png"
  convert "$1" -crop 1366x760+0+120 +repage "$work/then-cut.png"
  convert "$work/now.png" -crop 1366x760+0+120 +repage "$work/now-cut.png"
  local diff
  diff=$(compare -metric AE -fuzz 3% "$work/then-cut.png" "$work/now-cut.png" null: 2>&1 || true)
  [ "${diff%%.*}" -lt 500 ] 2>/dev/null
}
seen() { # name, what the step saw, what it waits for
  echo "walk: $1: $2"
  if [ "$2" = "$3" ]; then result "$1" 0; else result "$1" 1; fi
}
# A picture's text as the screen reader reads it, then read again in grey with its contrast raised:
# a dialog over a window dimmed by its barrier is missed by the first read, however still it stands.
ocr_text() { # picture
  tesseract "$1" - -l srp_latn+eng 2>/dev/null | tr '\n' ' ' || true
  convert "$1" -colorspace Gray -level 40%,90% "$1.raised.png" 2>/dev/null &&
    tesseract "$1.raised.png" - -l srp_latn+eng 2>/dev/null | tr '\n' ' ' || true
}
# The screen as a user reads it: its text (by OCR, case aside) holds the given words, and the
# window with the keyboard is the program's main window (no separate window over it).
on_screen() { # name, words[, title of the dialog window that holds the keyboard instead of the main one]
  import -window root "$work/read.png"
  local text active holder=yes
  text=$(ocr_text "$work/read.png")
  active=$(xdotool getactivewindow 2>/dev/null || true)
  echo "walk: $1: the screen reads: ${text:0:300}"
  if [ -n "${3:-}" ]; then
    [ "$(xdotool getwindowname "$active" 2>/dev/null)" = "$3" ] || holder=
  else
    [ "$active" = "$main_window" ] || holder=
  fi
  if grep -qiF -- "$2" <<<"$text" && [ -n "$holder" ]; then result "$1" 0; else result "$1" 1; fi
}
# Waits, at most $1 seconds (20 unless told), for the screen below the clock to hold still: three
# looks 0.3 s apart alike, a blinking cursor aside. A page that builds, a dialog that opens or a
# list that fills is drawn before the next keys go out, however slow the machine is.
settle() {
  local limit=$((SECONDS + ${1:-20})) still=0 diff
  import -window root -crop 1366x760+0+120 +repage "$work/settle-then.png" || true
  while [ "$SECONDS" -lt "$limit" ]; do
    sleep 0.3
    import -window root -crop 1366x760+0+120 +repage "$work/settle-now.png" || true
    diff=$(compare -metric AE -fuzz 3% "$work/settle-then.png" "$work/settle-now.png" null: 2>&1 || true)
    if [ "${diff%%.*}" -lt 200 ] 2>/dev/null; then
      still=$((still + 1))
      [ "$still" -ge 2 ] && return 0
    else
      still=0
    fi
    mv "$work/settle-now.png" "$work/settle-then.png" 2>/dev/null || true
  done
  echo "walk: the screen did not hold still in ${1:-20} s" >&2
}
# At least $1 seconds, then until the screen holds still.
pause() { sleep "$1"; settle 30; }
# Waits, at most $2 seconds (30 unless told), until the screen reads the words $1 (by OCR, case
# aside): what the next keys are meant for is in sight.
reads() {
  local limit=$((SECONDS + ${2:-30})) text
  while :; do
    import -window root "$work/reads.png" || true
    text=$(ocr_text "$work/reads.png")
    grep -qiF -- "$1" <<<"$text" && { settle 10; return 0; }
    [ "$SECONDS" -lt "$limit" ] || { echo "walk: the screen did not read \"$1\" in ${2:-30} s" >&2; return 1; }
    sleep 0.5
  done
}
keys() { xdotool key --delay 120 "$@"; sleep 0.3; settle 20; }
type_text() { xdotool type --delay 40 -- "$1"; sleep 0.3; settle 10; }

main_window=$(window "ZUV" 30) || { shot no-window; echo "walk: zuv_web opened no window" >&2; exit 1; }
sleep 4 # the initial load fills the form; what is typed before it ends is replaced

# 1. Activation. The form opens with the keyboard on the PIB; buttons are pressed with Space.
shot activation
type_text "$pib"
keys Tab; type_text "$email"
shot activation-typed
# The server writes the code it would mail into its data folder (never into its log): the file of
# the code asked for now is the one that appears after the old one is gone.
rm -f "$data/mail/activation-$pib.txt"
keys Tab; keys space
code=
for _ in $(seq 50); do
  code=$(tr -d '[:space:]' <"$data/mail/activation-$pib.txt" 2>/dev/null || true)
  [ -n "$code" ] && break
  sleep 0.2
done
pause 1
shot code-requested
if [ -n "$code" ]; then result activation-code 0; else result activation-code 1; fi
# The keyboard is on the code field once the code is on its way.
type_text "$code"; keys Tab; keys space
pause 3
shot activated

# 2. Login as the main operator; the user name field has the keyboard, Enter logs in.
type_text "demo"; keys Tab; type_text "$password"; keys Return
if logged "Provera nadogradnje\|ZUV STARTUP" 20; then result login 0; else result login 1; fi
pause 3
shot firm-choice
# 3. Firm choice: the keyboard starts on the search button; Shift+Tab, Tab reach the list, Enter
# opens the one demo firm.
keys shift+Tab Tab; keys Return
if logged "ZUV STARTUP: Provera izmena šifarnika na serveru" 60; then result selector-checks 0; else result selector-checks 1; fi
pause 2
shot selector

# 4. The modules of the classic selector, by keys: once the checks are done the keyboard is on the
# list; a card opens with Enter over the selector in the same window, and its way back (Escape)
# returns the keyboard to the list. In each module the first row opens with Enter and Escape closes
# it again.
module_walk() { # name, cards down from the top
  keys Home
  for _ in $(seq "$2"); do keys Down; done
  keys Return
  pause 4
  shot "$1"
  keys Return
  pause 2
  shot "$1-first-row"
  keys Escape
  pause 1
  shot "$1-first-row-closed"
  keys Escape
  pause 2
  shot "$1-back-to-selector"
}
# The list: Finansijsko, Robno, Kasa (POS), Zarade, Finansijski izveštaji, Robni izveštaji, eRačuni,
# eOtpremnice, Fiskalni računi, Šifarnici last.
module_walk kasa 2
module_walk eracuni 6
module_walk eotpremnice 7
module_walk fiskalni 8
if kill -0 "$web_pid" 2>/dev/null; then result modules-by-keys 0; else result modules-by-keys 1; fi

# The firm's year database on the server, read beside the walk to see what a step stored.
firm_db=$(printf "%s\n" "$data"/firms/*/2026.db | head -n 1)
stored() { # SQL; prints the first column of the first row
  # A table not made yet reads as empty: the step reports it, and the walk goes on.
  python3 -c 'import sqlite3,sys; r=sqlite3.connect(sys.argv[1]).execute(sys.argv[2]).fetchone(); print("" if r is None else r[0])' "$firm_db" "$1" 2>/dev/null || true
}
# The server answers the workstation before a slow machine has drawn it: what a step stored is
# waited for, at most $3 seconds (30 unless told). Prints what the database holds at the end.
until_stored() { # SQL, the value awaited[, seconds]
  local limit=$((SECONDS + ${3:-30})) now
  while :; do
    now=$(stored "$1")
    if [ "$now" = "$2" ] || [ "$SECONDS" -ge "$limit" ]; then echo "$now"; return 0; fi
    sleep 0.5
  done
}
holds() { # name, SQL, the value awaited
  if [ "$(until_stored "$2" "$3")" = "$3" ]; then result "$1" 0; else result "$1" 1; fi
}

# Files the walk hands to the program: a bank statement as a PDF beside its bank's XML export (a
# payer recognised by its account, and one whose account two partners' cards name: the open
# question), and a signed dispatch note as a PDF. Written in the walk's own folder.
write_walk_files() { # folder, firm PIB
  python3 - "$1" "$2" <<'PY'
import sys
folder, pib = sys.argv[1], sys.argv[2]

def account(bank, party):
    base = "%s%013d" % (bank, party)
    rest = 0
    for digit in base + "00":
        rest = (rest * 10 + int(digit)) % 97
    return "%s-%s-%02d" % (base[:3], base[3:], (98 - rest) % 97)

def local(minor):
    whole = "{:,}".format(minor // 100).replace(",", ".")
    return "%s,%02d" % (whole, minor % 100)

def pdf(lines):
    content = "BT /F1 11 Tf 50 800 Td 14 TL\n"
    for line in lines:
        text = line.replace("\\", "\\\\").replace("(", "\\(").replace(")", "\\)")
        content += "(" + text + ") Tj T*\n"
    content += "ET\n"
    objects = [
        "<< /Type /Catalog /Pages 2 0 R >>",
        "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 595 842] /Resources << /Font << /F1 4 0 R >> >> /Contents 5 0 R >>",
        "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
        "<< /Length %d >>\nstream\n%sendstream" % (len(content), content),
    ]
    out = "%PDF-1.4\n"
    offsets = []
    for i, body in enumerate(objects):
        offsets.append(len(out))
        out += "%d 0 obj\n%s\nendobj\n" % (i + 1, body)
    xref = len(out)
    out += "xref\n0 %d\n0000000000 65535 f \n" % (len(objects) + 1)
    for offset in offsets:
        out += "%010d 00000 n \n" % offset
    out += "trailer\n<< /Size %d /Root 1 0 R >>\nstartxref\n%d\n%%%%EOF\n" % (len(objects) + 1, xref)
    return out.encode("latin-1")

own = account("160", 600000123)
number, date, day = "31", "2026-03-20", "20.03.2026"
items = [
    ("Agro Bačka d.o.o.", account("160", 100000), "Uplata po računu 12", "189", "97 12-2026", 0, 150000),
    ("Trgovinski lanac d.o.o.", account("160", 4100041), "Uplata po računu", "189", "14-2026", 0, 1440000),
]
opening = 25770000
debit = sum(i[5] for i in items)
credit = sum(i[6] for i in items)
closing = opening + credit - debit
with open(folder + "/izvod31.pdf", "wb") as f:
    f.write(pdf(["Izvod br. %s racuna %s" % (number, own), "Datum %s, PIB %s" % (day, pib),
                 "Prethodno =%s  Novo %s" % (local(opening), local(closing)),
                 "Duguje %s  Potrazuje %s" % (local(debit), local(credit))]
                + ["%s %s %s" % (i[1], local(i[5]), local(i[6])) for i in items]))
def field(name, text):
    text = text.replace("&", "&amp;").replace("<", "&lt;").replace(">", "&gt;")
    return "<%s>%s</%s>" % (name, text, name)
xml = '<?xml version="1.0" encoding="UTF-8"?>\n<Izvod>\n<Zaglavlje>'
xml += "".join(field(n, t) for n, t in [("Racun", own), ("BrojIzvoda", number), ("DatumIzvoda", day),
    ("OznakaValute", "RSD"), ("PIB", pib), ("NazivUcesnikaPP", "Demo Trgovina d.o.o."),
    ("PrethodnoStanje", local(opening)), ("NovoStanje", local(closing)),
    ("DugovniPromet", local(debit)), ("PotrazniPromet", local(credit))])
xml += "</Zaglavlje>\n"
for n, item in enumerate(items, 1):
    xml += '<Prom id="%d">' % n + "".join(field(a, b) for a, b in [("NazivNal", item[0]), ("RacunNal", item[1]),
        ("Opis", item[2]), ("SifraPlacanja", item[3]), ("Poziv", item[4]), ("IznosDug", local(item[5])),
        ("IznosPot", local(item[6])), ("DatumValute", day)]) + "</Prom>\n"
xml += "</Izvod>\n"
with open(folder + "/izvod31.xml", "w", encoding="utf-8") as f:
    f.write(xml)
with open(folder + "/otpremnica-potpisana.pdf", "wb") as f:
    f.write(pdf(["Otpremnica 01/00041-2026", "Potpisano pri utovaru"]))
PY
}
files=$work/files
mkdir -p "$files"
write_walk_files "$files" "$pib"

# 4a. A partner added in Šifarnici by keys: the home's tiles go by Down and open with Enter; in the
# partners list End, Insert starts a new row on the suggested code, Tab reaches the name, Enter
# walks the row and saves it.
keys End; keys Return
# The home gives its first tile the keyboard once its tiles are built: the keys wait for them.
pause 3
reads "Poslovni partneri" 90 || true
shot sifarnici
keys Down; keys Return
pause 3
# The list has the keyboard once its rows are in.
reads "Pekara Petrovi" 60 || true
shot partners
keys End; keys Insert
pause 2
shot partner-new-row
keys Tab; type_text "Setnja Partner d.o.o."
for _ in 1 2 3 4; do keys Return; done
pause 3
shot partner-saved
holds partner-added "SELECT COUNT(*) FROM s_pp WHERE TRIM(naziv) = 'Setnja Partner d.o.o.'" "1"
keys Escape
pause 2
shot partners-closed
keys Escape
pause 2
shot sifarnici-back-to-selector

# 4b. Robno: a goods invoice of three items, processed and posted to the ledger, by keys. Robno
# opens on its kinds of orders; Right and Left move between the kinds, the orders and the
# documents; Insert starts a new row, Enter walks and saves it; Ctrl+Enter opens a document.
keys Home; keys Down; keys Return
pause 5
shot robno
# The last kind, VPF "Veleprodajne fakture"; a new order on the proposed number and date.
keys End
pause 2
keys Right; keys Insert
pause 1
shot robno-new-order
keys Return; keys Return
pause 2
order=$(stored "SELECT MAX(CAST(brnal AS INTEGER)) FROM r_nalog WHERE vnal = 'VPF'")
# A new invoice in it: warehouse 4, kind FAK, the proposed number, partner 45, today and the
# invoice's number as its linked document.
keys Right; keys Insert
pause 1
type_text 4; keys Return; type_text FAK; keys Return; keys Return
type_text 45; keys Return; keys Return; type_text "PO-900/2026"; keys Return
pause 2
shot robno-invoice-saved
invoice=$(stored "SELECT MAX(CAST(broj AS INTEGER)) FROM rob_dokumenti WHERE vrsta = 'FAK' AND TRIM(sifoj) = '4'")
keys ctrl+Return
pause 4
shot robno-invoice-open
# Three items: code, quantity, price; Enter passes the discount, the item's VAT and its value. The
# server keeps the rate its tariff gives on the date, in two decimals.
item() {
  keys Insert
  pause 1
  type_text "$1"; keys Return; type_text "$2"; keys Return; type_text "$3"; keys Return
  keys Return; keys Return; keys Return
  pause 2
}
item 1001 2 100
item 1002 3 50
item 1003 1 80
shot robno-invoice-items
items=$(until_stored "SELECT group_concat(TRIM(sifra) || ':' || kolicina || 'x' || cena || '@' || porez, ' ') FROM (SELECT * FROM rob_stavke WHERE vrsta = 'FAK' AND TRIM(sifoj) = '4' AND broj = '$invoice' ORDER BY rbr)" "1001:2x100@20.00 1002:3x50@20.00 1003:1x80@10.00")
echo "walk: invoice FAK 4/$invoice items $items"
if [ "$items" = "1001:2x100@20.00 1002:3x50@20.00 1003:1x80@10.00" ]; then result invoice-items-and-vat 0; else result invoice-items-and-vat 1; fi
# Alt+I: the document's reports ("Izbor izveštaja"); its first entry, "Faktura", prints the
# invoice. Ctrl+P prints it: with no printer the print dialog offers a PDF file in the home
# folder, Enter prints; the file keeps the invoice as text.
keys alt+i
pause 4
shot robno-invoice-reports
keys Home; keys Return
pause 5
shot robno-invoice-pdf
keys ctrl+p
pause 3
shot robno-invoice-print-dialog
keys Return
printed=
for _ in $(seq 50); do
  printed=$(find "$work/home" -maxdepth 1 -name '*.pdf' 2>/dev/null | head -n 1)
  [ -n "$printed" ] && break
  sleep 0.2
done
pause 1
shot robno-invoice-printed
if [ -n "$printed" ] && pdftotext "$printed" - 2>/dev/null | grep -q "PO-900/2026" && pdftotext "$printed" - | grep -q "508,00"; then
  cp "$printed" "$shots/faktura.pdf"
  result invoice-printed-to-pdf 0
else
  result invoice-printed-to-pdf 1
fi
keys Escape
pause 2
shot robno-invoice-pdf-closed
# The PDF's way back closes the menu too; Escape then leaves the document.
keys Escape
pause 2
shot robno-invoice-closed
# Alt+O processes the document, then on its order Alt+K prepares the posting; Enter confirms the
# order range and Enter again accepts the prepared posting ("Prihvati kontiranje").
keys alt+o
pause 3
shot robno-invoice-processed
keys Left; keys alt+k
pause 2
shot robno-posting-range
keys Return
pause 4
shot robno-posting-prepared
keys Return
pause 4
shot robno-posted
ledger=$(until_stored "SELECT group_concat(konto || ':' || dug || '/' || pot, ' ') FROM (SELECT * FROM fin_glk WHERE vnal = '30' AND nalog = '$order' ORDER BY rbr)" "2020:508.00/0.00 6040:0.00/430.00 4700:0.00/70.00 4706:0.00/8.00")
echo "walk: ledger 30/$order $ledger"
if [ "$ledger" = "2020:508.00/0.00 6040:0.00/430.00 4700:0.00/70.00 4706:0.00/8.00" ]; then result invoice-posted 0; else result invoice-posted 1; fi
# The documents panel's menu (Alt+M) offers its bar's buttons: Up from the top reaches the last
# ones, "eOtpremnica" and above it "eRačun", whose Enter opens the e-invoice's menu; Enter there
# prepares the e-invoice, whose draft the server keeps, and Enter closes its message.
keys Right; keys alt+m
pause 1
keys Up Up
shot robno-menu-einvoice
keys Return
pause 6
shot robno-einvoice-prepared
holds einvoice-prepared "SELECT COUNT(*) FROM _zuv_erac_drafts WHERE filename = 'PO-900_2026.xml' AND xml NOT LIKE '%TaxExemptionReason%'" "1"
keys Return
pause 2
shot robno-einvoice-closed
# The storno of the posted invoice goes into the open order 11: Left to the orders, Home, Right to
# its documents, Alt+D opens "Formiraj storno dokument" on the selected document's warehouse and
# kind. Enter leaves the warehouse, Tab the kind; the invoice's number typed, Ctrl+Enter runs it and
# D ("Da") forms the storno.
keys Left; keys Home
pause 3
keys Right; keys alt+d
pause 3
shot robno-storno-form
keys Return; keys Tab; keys ctrl+a; type_text "$invoice"
shot robno-storno-typed
keys ctrl+Return
pause 3
shot robno-storno-question
keys d
pause 4
shot robno-storno-formed
holds storno-formed "SELECT COUNT(*) FROM rob_stavke s JOIN rob_dokumenti d ON d.vrsta = s.vrsta AND d.sifoj = s.sifoj AND d.broj = s.broj WHERE d.vnal = 'VPF' AND TRIM(d.nalog) = '11' AND CAST(s.kolicina AS REAL) < 0" "3"
# A copy of the order's first invoice: Home selects it, the documents' menu (Alt+M) holds
# "Kopiranje dokumenta" two entries down; its form proposes the same warehouse, kind and order and
# the next number, Ctrl+Enter runs it and Enter confirms ("Da").
keys Home
pause 2
keys alt+m
pause 1
keys Down Down
shot robno-menu-copy
keys Return
pause 3
shot robno-copy-form
keys ctrl+Return
pause 3
shot robno-copy-question
keys Return
pause 4
shot robno-copied
holds invoice-copied "SELECT COUNT(*) FROM rob_dokumenti WHERE vnal = 'VPF' AND TRIM(nalog) = '11' AND vrsta = 'FAK'" "3"
# Escape asks "Izlazak iz aplikacije Robno?" and Enter ("Da") goes back to the selector.
keys Escape
pause 2
shot robno-exit-question
keys Return
pause 3
shot robno-back-to-selector

# 4c. Kasa: a receipt sold by keys and paid partly in cash, partly by card. From the day orders
# Shift+Tab twice reaches "Novi fiskalni račun"; Enter takes the first kind ("Promet — prodaja");
# Insert starts a line on the article's code, Enter takes it and its quantity 1. Three Tabs reach
# "Plaćanje", whose form opens on the cash field; Tab goes on to the card, Enter sends the receipt
# and its signed copy opens. Escape closes the copy, the receipt and the page.
keys Home; keys Down Down; keys Return
pause 4
shot kasa-sale
keys shift+Tab shift+Tab; keys Return
pause 2
shot kasa-receipt-kind
keys Return
pause 3
keys Insert
pause 1
type_text 1001; keys Return; keys Return
pause 3
shot kasa-receipt-line
keys Tab Tab Tab; keys Return
pause 3
type_text 20; keys Tab; type_text 39.99
shot kasa-payment
keys Return
pause 6
shot kasa-receipt-issued
paid=$(until_stored "SELECT json_extract(payments_json, '$.payments.Cash') || '/' || json_extract(payments_json, '$.payments.Card') FROM pos_receipts WHERE status = 'ISSUED' AND pfr <> '' ORDER BY rowid DESC LIMIT 1" "20/39.99")
echo "walk: POS receipt paid cash/card $paid"
if [ "$paid" = "20/39.99" ]; then result pos-receipt-sold 0; else result pos-receipt-sold 1; fi
keys Escape
pause 2
keys Escape
pause 2
shot kasa-receipt-closed
keys Escape
pause 2
shot kasa-back-to-selector

# 4d. eRačuni: the invoice's e-invoice sent to SEF. Ctrl+Tab twice shows "Slanje dokumenata" with
# the keyboard on the drafts; Space checks the draft, Tab reaches "Pošalji na SEF" and Space sends.
# Enter closes the report, Escape leaves the module. (No Shift+Tab, Tab round "Osveži": while the
# drafts load it is greyed, Shift+Tab goes on to the tabs and Tab then stops on "Osveži".)
keys Home; for _ in 1 2 3 4 5 6; do keys Down; done; keys Return
pause 6
reads "Poslata dokumenta" 30 || true
shot eracuni-sending
keys ctrl+Tab ctrl+Tab
pause 4
reads "Razmak" 30 || true
shot eracuni-drafts
keys space
pause 2
shot eracuni-draft-checked
keys Tab
shot eracuni-send-focused
keys space
# The list reads the server again every 15 s, its buttons greyed meanwhile: a Space that meets
# that moment presses nothing (the keys come back to the button after it), so it is pressed again
# once the send has not begun, as a user would.
sent_sql="SELECT COUNT(*) FROM erac WHERE box = 'O' AND TRIM(brdok) = 'PO-900/2026' AND status = '30'"
if [ "$(until_stored "$sent_sql" "1" 20)" != "1" ] && ! reads "Slanje na SEF" 2 && ! reads "prihvatio" 2; then
  shot eracuni-send-again
  keys space
fi
pause 8
shot eracuni-sent
holds einvoice-sent "SELECT COUNT(*) FROM erac WHERE box = 'O' AND TRIM(brdok) = 'PO-900/2026' AND status = '30'" "1"
keys Return
pause 2
shot eracuni-report-closed
keys Escape
pause 3
shot eracuni-back-to-selector

# 4e. eOtpremnice: the sent note 01/00041-2026 (the list's first row) starts its drive. Enter opens
# its detail; Tab reaches "Otvori XML", and Shift+Tab from there goes round to the action bar's last
# buttons: five back is "Početak vožnje". Enter asks for the signed PDF ("Odaberi PDF"), whose
# chooser takes the typed path; Enter answers "Da" and closes the confirmation, and the server holds
# the note as started ("9").
keys Home; for _ in 1 2 3 4 5 6 7; do keys Down; done; keys Return
pause 6
shot eotpremnice-again
keys Home; keys Return
pause 6
shot eotpremnice-detail
keys Tab; keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab
shot eotpremnice-start-drive-focused
keys Return
pause 2
shot eotpremnice-choose-pdf
keys Return
pause 2
shot eotpremnice-pdf-chooser
type_text "$files/otpremnica-potpisana.pdf"; keys Return
pause 2
shot eotpremnice-start-drive-question
keys Return
pause 6
shot eotpremnice-drive-started
holds dispatch-drive-started "SELECT o_stat FROM zeva WHERE o_id = 'D-IO-2026-000041'" "9"
keys Return
pause 3
shot eotpremnice-detail-closed
# A new note made by keys, kept among the prepared ones, opened from there and sent. Six Tabs from
# the list (the three kinds of note, "Pretraga / Filter", "Uvid u dokument") reach "Nova
# otpremnica"; the editor opens with the keyboard in its first field.
# Ctrl+PgDn shows "Pošiljalac/Primalac", ten Tabs past the sender's fields reach "Odaberi
# partnera", whose list filters by a typed name at Enter and takes the match at the next Enter. Three more Ctrl+PgDn show "Roba":
# Tab reaches "Dodaj stavku iz sifarnika robe", Enter takes the list's first article into the empty
# item, Tab reaches its quantity and 5 is typed. Seven Tabs past the item's cells reach "Sačuvaj i
# izađi", which keeps the note on the server.
keys Tab Tab Tab Tab Tab Tab; keys Return
pause 5
shot eotpremnice-new-note
keys ctrl+Next
pause 1
for _ in $(seq 10); do keys Tab; done
keys Return
pause 4
type_text "Pekara"
shot eotpremnice-new-note-partner
# The name typed goes into the list's search: Enter filters by it, the next Enter takes the match.
keys Return
pause 2
shot eotpremnice-new-note-partner-found
keys Return
pause 2
reads "Pekara Petrovi" 30 || true
keys ctrl+Next; keys ctrl+Next; keys ctrl+Next
pause 1
keys Tab; keys Return
pause 4
shot eotpremnice-new-note-articles
keys Return
pause 2
keys Tab; type_text 5
shot eotpremnice-new-note-item
for _ in $(seq 7); do keys Tab; done
shot eotpremnice-new-note-save-focused
keys Return
pause 5
shot eotpremnice-new-note-saved
seen dispatch-note-prepared "$(until_stored "SELECT broj FROM _zeva_drafts ORDER BY saved DESC LIMIT 1" "01/00042-2026")" "01/00042-2026"
# The saved note's register reloads with the keyboard on its list; seven Tabs (the three kinds of
# note, "Pretraga / Filter", "Uvid u dokument", "Nova otpremnica") reach "Pripremljene otpremnice",
# whose list has the keyboard: Enter opens
# the note, titled by its number. Ctrl+PgUp goes round to "Roba", whose
# first button has the keyboard; twelve Tabs over the item reach "Sačuvaj i izađi", Shift+Tab
# "Pošalji otpremnicu". Enter answers the send question ("Da") and closes the success message; the
# list of prepared notes comes back without the sent one, and Escape takes it off the screen.
keys Tab Tab Tab Tab Tab Tab Tab; keys Return
pause 5
shot eotpremnice-prepared
keys Return
pause 5
shot eotpremnice-prepared-opened
keys ctrl+Prior
pause 1
for _ in $(seq 12); do keys Tab; done
keys shift+Tab
shot eotpremnice-prepared-send-focused
keys Return
pause 4
shot eotpremnice-send-question
keys Return
pause 8
shot eotpremnice-sent
keys Return
pause 5
shot eotpremnice-prepared-again
import -window root "$work/eotpremnice-prepared.png"
# The item sent, the note in the register, the drafts left.
until_stored "SELECT COUNT(*) FROM _zeva_drafts" 0 >/dev/null
seen dispatch-note-sent "$(stored "SELECT json_extract(payload, '$.roba[0].sifra') || ':' || json_extract(payload, '$.roba[0].kolicina') FROM _zeva_sends WHERE broj = '01/00042-2026' AND refused = ''") $(stored "SELECT COUNT(*) FROM zeva WHERE box = 'IO' AND o_brdok = '01/00042-2026' AND TRIM(naziv) = 'Pekara Petrović d.o.o.'") $(stored "SELECT COUNT(*) FROM _zeva_drafts")" "1001:5 1 0"
keys Escape
pause 2
if same_as "$work/eotpremnice-prepared.png"; then result prepared-notes-left-by-escape 1; else result prepared-notes-left-by-escape 0; fi
shot eotpremnice-prepared-closed
keys Escape
pause 3
shot eotpremnice-back-to-selector

# 4f. Fiskalni računi: a receipt read from its link and saved. Three Tabs from the list reach
# "Očitaj novi račun"; the link typed into its field and Enter verify it; five Tabs reach "Snimi".
# The server keeps the receipt; the list has the keyboard again and Escape leaves.
keys Home; for _ in 1 2 3 4 5 6 7 8; do keys Down; done; keys Return
pause 5
shot fiskalni-again
keys Tab Tab Tab; keys Return
pause 2
type_text "https://suf.purs.gov.rs/v/?vl=pp-demo"; keys Return
pause 5
shot fiskalni-receipt-read
# An Enter right after a scan counts as the scanner's own line end: the user's comes later.
pause 2
keys Tab Tab Tab Tab Tab; keys Return
pause 4
shot fiskalni-receipt-saved
holds fiscal-receipt-saved "SELECT COUNT(*) FROM fisk WHERE pfr = 'AB12CD34-AB12CD34-3101'" "1"
keys Escape
pause 3
shot fiskalni-back-to-selector

# 4g. Every report page of the Finansijsko and Robno menus, opened from "Izveštaji" (Ctrl+I, Down
# to the page, Right into a group) and closed by Escape: the page covers the module's window, and
# once closed the window is as it was before (compared below the clock). Then help by F1 in each module: it opens its
# own window "Pomoć — …", which Escape closes.
report_pages() { # module name, cards down from the top, pages as "top" or "top.child" of the menu,
  # with ":2" when the page opens over its parameters (Escape closes those first, then the page)
  local name=$1 down=$2
  shift 2
  keys Home
  for _ in $(seq "$down"); do keys Down; done
  keys Return
  pause 6
  import -window root "$work/$name-module.png"
  local item page top child escapes
  for item in "$@"; do
    page=${item%%:*}
    escapes=1
    [ "$item" != "$page" ] && escapes=${item#*:}
    top=${page%%.*}
    child=
    [ "$page" != "$top" ] && child=${page#*.}
    keys ctrl+i
    for _ in $(seq "$top"); do keys Down; done
    if [ -n "$child" ]; then
      keys Right
      for _ in $(seq $((child - 1))); do keys Down; done
    fi
    keys Return
    pause 4
    if same_as "$work/$name-module.png"; then result "$name-report-$page-opened" 1; else result "$name-report-$page-opened" 0; fi
    shot "$name-report-$page"
    for _ in $(seq "$escapes"); do keys Escape; sleep 2; done
    if same_as "$work/$name-module.png"; then result "$name-report-$page-closed" 0; else result "$name-report-$page-closed" 1; fi
    shot "$name-report-$page-closed"
  done
  # The module's own Escape asks to leave it; Enter answers "Da".
  keys Escape
  pause 1
  keys Return
  pause 3
  shot "$name-reports-back-to-selector"
}
help_in_module() { # name, cards down from the top ("end": the last), 1 when leaving asks a question,
  # the start of the help window's title ("Pomoć — " and the module)
  # The selector takes keys again a moment after a module has closed.
  pause 2
  keys Home
  if [ "$2" = end ]; then keys End; else for _ in $(seq "$2"); do keys Down; done; fi
  keys Return
  pause 6
  keys F1
  local help=
  if help=$(window "^ZUV-WEB — $4" 15); then result "help-$1" 0; else result "help-$1" 1; fi
  pause 2
  shot "$1-help"
  if [ -n "$help" ]; then
    keys Escape
    pause 1
    if xdotool search --onlyvisible --name "Pomoć" >/dev/null 2>&1; then result "help-$1-closed" 1; else result "help-$1-closed" 0; fi
  fi
  # The module's window has the keys again once help is gone.
  xdotool windowactivate --sync "$(window "ZUV WEB" 5)" 2>/dev/null || true
  pause 1
  keys Escape
  pause 1
  if [ "$3" = 1 ]; then keys Return; sleep 1; fi
  pause 2
  shot "$1-help-back-to-selector"
}
report_pages finansijsko 0 1 2 3 4 5.1 5.2 5.3 5.4 5.5 5.6 5.7 5.8 5.9 6 7 8 9:2 10
report_pages robno 1 1 2 3 4 5.1 5.2 6.1 6.2 6.3 6.4 6.5 6.6 6.7 6.8 7
help_in_module finansijsko 0 1 "Pomoć — Finansijsko"
help_in_module robno 1 1 "Pomoć — Robno"
# The selector's list: Finansijsko, Robno, Kasa (POS), Zarade (in preparation, not walked),
# Finansijski izveštaji, Robni izveštaji, eRačuni (its check against SEF, "Provera ažurnosti
# eRačuna", was answered at its first opening, so it opens on its list now), eOtpremnice, Fiskalni
# računi, Šifarnici.
help_in_module kasa 2 0 "Pomoć — Kasa"
help_in_module finansijski-izvestaji 4 0 "Pomoć — Finansijski izve"
help_in_module robni-izvestaji 5 0 "Pomoć — Robni izve"
help_in_module eracuni 6 0 "Pomoć — eRačun"
help_in_module eotpremnice 7 0 "Pomoć — eOtpremnic"
help_in_module fiskalni 8 0 "Pomoć — Fiskaln"
help_in_module sifarnici end 0 "Pomoć — Šifarnic"
if kill -0 "$web_pid" 2>/dev/null; then result report-pages-and-help 0; else result report-pages-and-help 1; fi

# 5. The server stops under the open firm: within one check (5 s, and its retry) the wait panel
# covers the window. Alt+F4 opens the panel's own close question above it; Escape goes back.
stop_server
pause 13
shot server-stopped
keys alt+F4
shot server-stopped-close-question
keys Escape
shot server-stopped-back-to-panel
# The server comes back: the panel goes by itself at the next check.
start_server
pause 9
shot server-back

# 6. Classic selector: after the wait panel the keyboard starts before the year again; Tab reaches
# the year, the list, "Podešavanja firme" (its "Osnovna podešavanja firme" opens; Escape leaves it
# unchanged), then past "Vrati se unazad" and the tools bar's calendar "Podešavanje prikaza" with the
# desktop switch; "Sačuvaj" goes back to the firm choice, which opens the firm on the desktop.
keys Tab Tab Tab; keys space
pause 3
shot firm-settings
keys Escape
pause 2
keys Tab Tab Tab; keys space
pause 1
shot display-settings
keys Tab Tab; keys space
shot desktop-switch
keys shift+Tab shift+Tab shift+Tab; keys space
pause 4
shot firm-choice-again
keys shift+Tab Tab; keys Return
if logged "ZUV STARTUP: Provera izmena šifarnika na serveru" 60; then result desktop-checks 0; else result desktop-checks 1; fi
pause 3
shot desktop

# 6'. A business year changed on the desktop reaches the modules opened after it: Tab from the
# desktop's start reaches the year box, Up takes 2025, and Tab, Enter answer "Da" to "Promena
# poslovne godine" (the keyboard starts on "Ne"). The keyboard stays on the year box, whence eight
# Shift+Tabs reach "Finansijsko" at the strip's start; Space opens it over 2025's orders of kind 10,
# the first of 03.02.2025 (read off the screen enlarged: its figures are small for OCR). Escape and
# Enter ("Zatvori finansijsko poslovanje?" "Da") close it, the keyboard back on "Finansijsko"; eight
# Tabs reach the year box again, and Down, Tab, Enter go back to 2026 for what follows (Tab once the
# question is in sight), the keyboard where the desktop started.
year_list_shown() { # name, words the list shows, words it must not show
  import -window root "$work/year.png"
  convert "$work/year.png" -resize 200% "$work/year-big.png"
  local text
  text=$(tesseract "$work/year-big.png" - -l srp_latn+eng 2>/dev/null | tr '\n' ' ')
  echo "walk: $1: the screen reads: ${text:0:300}"
  if grep -qF -- "$2" <<<"$text" && ! grep -qF -- "$3" <<<"$text"; then result "$1" 0; else result "$1" 1; fi
}
keys Tab; keys Up
pause 2
shot desktop-year-question
on_screen desktop-year-question "Potvrdite promenu poslovne godine 2025"
keys Tab; keys Return
pause 6
shot desktop-year-2025
keys shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab shift+Tab; keys space
pause 8
shot desktop-year-finansijsko
year_list_shown desktop-year-finansijsko-2025 "03.02.2025" "03.02.2026"
keys Escape
pause 2
keys Return
pause 3
keys Tab Tab Tab Tab Tab Tab Tab Tab
keys Down
# The question comes once the year's checks allow a switch: a Tab before it would leave the year
# box, and Enter would then answer "Ne".
if reads "Potvrdite promenu poslovne godine 2026" 60; then result desktop-year-back-question 0; else result desktop-year-back-question 1; fi
keys Tab; keys Return
pause 6
shot desktop-year-2026

# 6a. eKnjiženje on the desktop: a bank statement imported by keys, its open question answered and
# the statement posted. Shift+Tab reaches the strip's "eKnjiženje" (the strip draws no focus), Space
# opens it with the keyboard on its list; four Tabs (past the list's mark-all box, "Email" and "Očitaj")
# reach the import button, whose chooser takes the
# statement's PDF (its bank's XML export lies beside it); Enter closes the import report. The
# server holds the statement.
keys shift+Tab; keys space
pause 6
shot eknjizenje
# A supplier's receipt read by its link here and posted: three Tabs from the list (past its mark-all
# box and "Email", the first of the tools) reach "Očitaj", whose field takes the link; Enter verifies
# it and five Tabs reach "Snimi". The keyboard is back on "Očitaj" then, and three Shift+Tabs (past
# "Email" and the mark-all box) go back to the list, where the receipt of
# 10.03. is the sixth row. Enter opens its posting window, which gives the keys to "Proknjiži dokument" once its
# rules are in; Enter there accepts the proposal ("Nastavi (1)") and closes the result. The ledger
# holds its three lines under the receipt, the supplier's on its partner.
keys Tab Tab Tab; keys space
pause 3
type_text "https://suf.purs.gov.rs/v/?vl=pp-dobavljac"; keys Return
pause 6
shot eknjizenje-receipt-read
keys Tab Tab Tab Tab Tab; keys Return
pause 5
shot eknjizenje-receipt-saved
keys shift+Tab shift+Tab shift+Tab
keys Home; keys Down Down Down Down Down; keys Return
pause 6
shot eknjizenje-receipt-open
keys Return
pause 8
shot eknjizenje-receipt-proposal
keys Return
pause 8
shot eknjizenje-receipt-posted
keys Return
pause 4
receipt_lines="5400::5000.00/0.00 2700::1000.00/0.00 4350:1:0.00/6000.00"
seen receipt-read-and-posted "$(until_stored "SELECT group_concat(TRIM(konto) || ':' || TRIM(subanal) || ':' || dug || '/' || pot, ' ') FROM (SELECT * FROM fin_glk WHERE izvor = 'FISK:M5N8B2V6-M5N8B2V6-3120' ORDER BY rbr)" "$receipt_lines")" \
  "$receipt_lines"
# The fiscal sales export waiting in the container ("RI-ZUZ 1", "Potrebno povezivanje kasa") is the
# sixth row from the list's end (the last is the invoice sent above, of 01.01.); Enter opens its
# import. Its first register sells for two
# warehouses ("Više magacina — izaberite"): F2 opens their picker, Down and Enter take warehouse 2;
# F2 then offers the order kinds, Down and Enter take OTP. The second register keeps its warehouse
# and takes OTP the same way. Two Tabs reach "Predloži dokumenta"; Enter goes on past the days
# imported before ("Nastavi samo sa novim računima"), and three Tabs from the proposal reach "Dodaj
# u kontejner". The server keeps the new documents and nothing waits any more.
keys End; keys Up Up Up Up Up; keys Return
pause 8
shot eknjizenje-fiscal-import
keys F2
pause 4
shot eknjizenje-fiscal-warehouses
keys Down; keys Return
pause 3
keys F2
pause 3
keys Down; keys Return
pause 3
keys Down; keys F2
pause 3
keys Down; keys Return
pause 3
shot eknjizenje-fiscal-registers
keys Tab Tab; keys Return
pause 6
shot eknjizenje-fiscal-overlap
keys Return
pause 6
shot eknjizenje-fiscal-proposal
keys Tab Tab Tab; keys Return
pause 8
shot eknjizenje-fiscal-imported
# Documents of order kind OTP / exports still waiting.
seen fiscal-sales-imported "$(until_stored "SELECT (SELECT COUNT(*) FROM fs_documents WHERE vnal = 'OTP') || '/' || (SELECT COUNT(*) FROM fs_staged)" "3/0")" "3/0"
keys Home
keys Tab Tab Tab Tab; keys space
pause 2
shot eknjizenje-import-chooser
type_text "$files/izvod31.pdf"; keys Return
pause 8
shot eknjizenje-import-report
keys Return
pause 4
shot eknjizenje-imported
statement=$(until_stored "SELECT COUNT(*) FROM bank_statements WHERE number = '31'" 1 >/dev/null; stored "SELECT id FROM bank_statements WHERE number = '31'")
if [ -n "$statement" ]; then result statement-imported 0; else result statement-imported 1; fi
# The keyboard is on the list again: the statement, dated 20.03., is its second row (after the
# received e-invoice of 01.08.). Enter opens the statement's dialog "Izvod: 31, …" over the main
# window, with the keyboard on its items;
# four Tabs reach "Predloži knjiženje", whose proposal takes the keyboard. The second item, the payer
# whose account two partners' cards name, is the open question: Enter on it opens its rules with the
# keyboard on "Upari vezni dokument", Enter opens the matching, whose "Izaberi" takes the suggested
# partner and invoice of the amount. Back in the rules, three Shift+Tabs reach "Zapamti i izađi";
# five Tabs from the items reach "Proknjiži izvod", and the review's "Nastavi (1)" posts it.
keys Home; keys Down
shot statement-row
keys Return
pause 6
shot statement-open
keys Tab Tab Tab Tab; keys Return
pause 8
shot statement-proposal
# The proposal stays in the statement's dialog over the main window, which keeps the keyboard (no
# viewer over it): its header names the order kind it proposes, and its "Proknjiži izvod" waits,
# greyed, for the open question.
on_screen statement-proposal-shown "Predlog: Finansijsko"
keys Home; keys Down; keys Return
pause 5
shot statement-question
keys Return
pause 4
shot statement-matching
keys Return
pause 3
keys shift+Tab shift+Tab shift+Tab
shot statement-answer-kept
keys Return
pause 4
shot statement-answered
keys Tab Tab Tab Tab Tab; keys Return
pause 5
shot statement-review
# The review comes on top with the keyboard: Enter below answers what the user sees.
on_screen statement-review-shown "Predlog knjiženja"
keys Return
pause 8
shot statement-posted
# The statement names the order it was posted to; the ledger holds its three lines, the answered
# payer's on its partner.
posted=$(until_stored "SELECT posted_vnal || '/' || posted_nalog FROM bank_statements WHERE number = '31'" "10/31")
ledger=$(stored "SELECT group_concat(konto || ':' || TRIM(subanal) || ':' || dug || '/' || pot, ' ') FROM (SELECT * FROM fin_glk WHERE vnal || '/' || nalog = '$posted' ORDER BY rbr)")
echo "walk: statement 31 posted as $posted: $ledger"
if [ "$posted" = "10/31" ] && [ "$ledger" = "2020:1:0.00/1500.00 2020:43:0.00/14400.00 2410::15900.00/0.00" ]; then result statement-posted 0; else result statement-posted 1; fi
keys Return
pause 3
shot statement-result-closed

# 7. Exit: Alt+F4 asks "Izlaz iz aplikacije"; Enter answers "Da". If Enter does not reach the
# question, the D key (its "Da" letter) is tried, and the step counts as not seen.
keys alt+F4
# Enter goes out once the question is in sight.
reads "Izlaz iz aplikacije" 30 || true
shot exit-question
keys Return
ended=1
for _ in $(seq 50); do kill -0 "$web_pid" 2>/dev/null || { ended=0; break; }; sleep 0.2; done
result exit-by-enter $ended
if [ $ended -ne 0 ]; then
  shot exit-enter-ignored
  keys d
  for _ in $(seq 50); do kill -0 "$web_pid" 2>/dev/null || break; sleep 0.2; done
fi
shot exited

echo "walk: screenshots in $shots"
echo "walk: passed: ${passed[*]:-none}"
echo "walk: not seen: ${failed[*]:-none}"
[ ${#failed[@]} -eq 0 ]
