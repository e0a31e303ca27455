#!/usr/bin/env bash
# A private CUPS scheduler for the tests, fully separate from the system's own cupsd.
#
#   tools/cups-test-scheduler.sh start DIR   start cupsd with everything under DIR and add two queues
#   tools/cups-test-scheduler.sh stop DIR    stop that cupsd and wait for it to exit
#   tools/cups-test-scheduler.sh env DIR     print the shell lines that point clients at it
#
# Layout under DIR once started:
#   cups.sock        the only socket the scheduler listens on (no TCP port, so port 631 stays free)
#   cupsd.conf, cups-files.conf, printers.conf, ppd/   configuration (DIR is the ServerRoot)
#   spool/           RequestRoot: c<job> (job attributes) and d<job>-001 (submitted document) are
#                    kept there after the job ends (PreserveJobFiles / PreserveJobHistory)
#   pdf/             output of the PrelarioPDF queue, one file per job named <title>-job_<id>.pdf
#   log/             error_log, access_log, page_log, cups-pdf_log, cupsd.out
#   cupsd.pid        pid of the running scheduler
#
# Queues:
#   PrelarioPDF (default)  cups-pdf driver: the job goes through the CUPS filters and Ghostscript and
#                          lands as a new PDF in DIR/pdf
#   PrelarioRaw            raw queue to file:///dev/null: the document is kept unchanged in the spool
#
# cups-pdf reads its settings from /etc/cups/cups-pdf.conf only (the path is built into the
# backend). The scheduler therefore runs in a mount namespace of its own in which DIR/cups-pdf.conf
# is bind-mounted over that file; outside the namespace nothing changes. Where no mount namespace
# can be made, the queue still works but its output goes where the system's cups-pdf.conf says
# (a warning is printed).
#
# Must run as root (cupsd itself drops to user lp for filters and backends).
set -euo pipefail

readonly SCHED_USER=lp
readonly SCHED_GROUP=lp
readonly START_TIMEOUT_TENTHS=100   # 10 s for the scheduler to answer
readonly STOP_TIMEOUT_TENTHS=100    # 10 s for it to exit after SIGTERM
readonly CUPS_PDF_PPD=/usr/share/ppd/cups-pdf/CUPS-PDF_opt.ppd

die() { echo "cups-test-scheduler: $*" >&2; exit 1; }
note() { echo "cups-test-scheduler: $*" >&2; }

usage() {
    echo "usage: $0 start|stop|env DIR" >&2
    exit 2
}

[[ $# -eq 2 ]] || usage
readonly ACTION=$1
# Absolute path without requiring DIR to exist yet.
DIR=$(realpath -m -- "$2")
readonly DIR
readonly SOCK=$DIR/cups.sock
readonly PIDFILE=$DIR/cupsd.pid

# The pid in DIR/cupsd.pid if that process is still our cupsd (not a recycled pid).
running_pid() {
    [[ -f $PIDFILE ]] || return 1
    local pid
    pid=$(<"$PIDFILE")
    [[ $pid =~ ^[0-9]+$ ]] || return 1
    [[ -r /proc/$pid/cmdline ]] || return 1
    tr '\0' ' ' <"/proc/$pid/cmdline" | grep -qF -- "-c $DIR/cupsd.conf" || return 1
    echo "$pid"
}

scheduler_answers() {
    CUPS_SERVER=$SOCK lpstat -r 2>/dev/null | grep -qx 'scheduler is running'
}

write_config() {
    mkdir -p "$DIR"/{spool/tmp,cache,state,log,ppd,pdf,cups-pdf-spool}
    # cupsd drops to lp for filters and backends: lp must be able to walk into DIR.
    chmod 0755 "$DIR"
    chown root:"$SCHED_GROUP" "$DIR/spool" && chmod 0710 "$DIR/spool"
    chown "$SCHED_USER":"$SCHED_GROUP" "$DIR/spool/tmp" && chmod 1770 "$DIR/spool/tmp"
    chown root:"$SCHED_GROUP" "$DIR/cache" "$DIR/state" && chmod 0775 "$DIR/cache" "$DIR/state"
    # cups-pdf writes as the submitting user; any user may print to the test queue.
    chmod 1777 "$DIR/pdf"

    cat >"$DIR/cups-files.conf" <<EOF
# Private test scheduler: every path is under $DIR.
User $SCHED_USER
Group $SCHED_GROUP
SystemGroup root
LogFileGroup $SCHED_GROUP
ServerRoot $DIR
RequestRoot $DIR/spool
TempDir $DIR/spool/tmp
CacheDir $DIR/cache
StateDir $DIR/state
AccessLog $DIR/log/access_log
ErrorLog $DIR/log/error_log
PageLog $DIR/log/page_log
ServerBin /usr/lib/cups
DataDir /usr/share/cups
FileDevice Yes
CreateSelfSignedCerts No
EOF

    cat >"$DIR/cupsd.conf" <<EOF
# Private test scheduler: a Unix socket only, nothing shared, nothing authenticated.
Listen $SOCK
Browsing No
BrowseLocalProtocols none
DefaultShared No
WebInterface No
LogLevel info
MaxLogSize 0
PreserveJobFiles Yes
PreserveJobHistory Yes
MaxJobs 0
DefaultAuthType None
<Location />
  Order allow,deny
  Allow all
</Location>
<Policy default>
  JobPrivateAccess all
  JobPrivateValues none
  SubscriptionPrivateAccess all
  SubscriptionPrivateValues none
  <Limit All>
    Order allow,deny
    Allow all
  </Limit>
</Policy>
EOF

    # Documents of an unknown type go to raw queues unchanged instead of being refused.
    printf 'application/octet-stream\n' >"$DIR/raw.types"
    printf 'application/octet-stream\tapplication/vnd.cups-raw\t0\t-\n' >"$DIR/raw.convs"

    # Settings for the cups-pdf backend (bind-mounted over /etc/cups/cups-pdf.conf, see above).
    # The bind mount pins this file's inode: rewrite it in place, never replace it, while running.
    # Label and TitlePref are set on the queue instead (add_queues): the PPD's defaults win over
    # this file.
    cat >"$DIR/cups-pdf.conf" <<EOF
Out $DIR/pdf
AnonDirName $DIR/pdf
Spool $DIR/cups-pdf-spool
Log $DIR/log
Grp $SCHED_GROUP
UserUMask 0022
EOF
    chmod 0644 "$DIR"/*.conf "$DIR"/raw.types "$DIR"/raw.convs
}

# Where AppArmor confines /usr/sbin/cupsd (Debian 12 with AppArmor on ships such a profile), the
# profile would refuse a ServerRoot under DIR; a copy of the binary at another path is not
# attached to that profile. Set PRELARIO_CUPSD_COPY=1 to force the copy.
cupsd_binary() {
    local profiles=/sys/kernel/security/apparmor/profiles
    if [[ ${PRELARIO_CUPSD_COPY:-} == 1 ]] ||
        { [[ -r $profiles ]] && grep -q '^/usr/sbin/cupsd (enforce)' "$profiles"; }; then
        mkdir -p "$DIR/sbin"
        install -m 0755 /usr/sbin/cupsd "$DIR/sbin/cupsd"
        echo "$DIR/sbin/cupsd"
    else
        echo /usr/sbin/cupsd
    fi
}

can_unshare_mount() {
    [[ -f /etc/cups/cups-pdf.conf ]] || return 1
    unshare --mount --propagation private -- \
        mount --bind "$DIR/cups-pdf.conf" /etc/cups/cups-pdf.conf >/dev/null 2>&1
}

launch() {
    local cupsd
    cupsd=$(cupsd_binary)
    "$cupsd" -t -c "$DIR/cupsd.conf" -s "$DIR/cups-files.conf" >"$DIR/log/config-check" 2>&1 ||
        die "cupsd rejected the configuration: $(cat "$DIR/log/config-check")"

    local -a cmd=("$cupsd" -f -c "$DIR/cupsd.conf" -s "$DIR/cups-files.conf")
    if can_unshare_mount; then
        # No --fork: unshare and sh exec in place, so $! is the scheduler's own pid.
        # shellcheck disable=SC2016 # expanded by the inner shell
        unshare --mount --propagation private -- /bin/sh -c \
            'mount --bind "$1" /etc/cups/cups-pdf.conf || exit 97; shift; exec "$@"' \
            sh "$DIR/cups-pdf.conf" "${cmd[@]}" \
            </dev/null >>"$DIR/log/cupsd.out" 2>&1 &
    else
        note "warning: no private mount namespace here; PrelarioPDF output goes where" \
            "/etc/cups/cups-pdf.conf says (Out), not to $DIR/pdf"
        "${cmd[@]}" </dev/null >>"$DIR/log/cupsd.out" 2>&1 &
    fi
    echo $! >"$PIDFILE"
}

wait_until_answering() {
    local pid i
    pid=$(<"$PIDFILE")
    for ((i = 0; i < START_TIMEOUT_TENTHS; i++)); do
        if scheduler_answers; then
            return 0
        fi
        if ! kill -0 "$pid" 2>/dev/null; then
            die "cupsd exited during start-up; $DIR/log/cupsd.out and error_log say:
$(tail -n 20 "$DIR/log/cupsd.out" "$DIR/log/error_log" 2>/dev/null)"
        fi
        sleep 0.1
    done
    kill "$pid" 2>/dev/null || true
    die "cupsd did not answer on $SOCK within $((START_TIMEOUT_TENTHS / 10)) s; see $DIR/log/error_log"
}

cups_pdf_model() {
    # The name under which the scheduler lists the cups-pdf PPD, if it does.
    local model
    model=$(CUPS_SERVER=$SOCK lpinfo -m 2>/dev/null | awk '{print $1}' |
        grep -i 'cups-pdf' | grep -i '_opt\.ppd' | head -n 1 || true)
    echo "$model"
}

add_queues() {
    local -a lpadmin=(env CUPS_SERVER="$SOCK" lpadmin)
    local model
    model=$(cups_pdf_model)
    if [[ -n $model ]]; then
        "${lpadmin[@]}" -p PrelarioPDF -E -v cups-pdf:/ -m "$model" 2>>"$DIR/log/lpadmin.out"
    elif [[ -f $CUPS_PDF_PPD ]]; then
        "${lpadmin[@]}" -p PrelarioPDF -E -v cups-pdf:/ -P "$CUPS_PDF_PPD" 2>>"$DIR/log/lpadmin.out"
    else
        die "no cups-pdf driver found (install printer-driver-cups-pdf)"
    fi
    # A raw queue: no driver, the document is kept as submitted.
    "${lpadmin[@]}" -p PrelarioRaw -E -v file:///dev/null 2>>"$DIR/log/lpadmin.out"
    # Label=2: every output file is named <title>-job_<id>.pdf. TitlePref=1: the title comes from
    # the job's name; the one cups-pdf reads from the PostScript gets stray bytes appended.
    "${lpadmin[@]}" -p PrelarioPDF -o printer-is-shared=false -o Label=2 -o TitlePref=1
    "${lpadmin[@]}" -p PrelarioRaw -o printer-is-shared=false
    "${lpadmin[@]}" -d PrelarioPDF
    CUPS_SERVER=$SOCK lpstat -d | grep -q 'PrelarioPDF' || die "PrelarioPDF did not become the default"
}

do_start() {
    [[ $(id -u) -eq 0 ]] || die "must run as root"
    command -v cupsd >/dev/null || die "cupsd not found (install cups)"
    command -v lpadmin >/dev/null || die "lpadmin not found (install cups-client)"
    # sun_path holds 108 bytes including the terminating zero.
    ((${#SOCK} < 108)) || die "socket path too long for a Unix socket: $SOCK"
    if pid=$(running_pid); then
        note "already running in $DIR (pid $pid)"
        add_queues
        return 0
    fi
    rm -f "$SOCK" "$PIDFILE"
    write_config
    launch
    wait_until_answering
    add_queues
    note "running in $DIR (pid $(<"$PIDFILE")), socket $SOCK"
}

do_stop() {
    local pid i
    if ! pid=$(running_pid); then
        rm -f "$PIDFILE"
        return 0
    fi
    kill -TERM "$pid" 2>/dev/null || true
    for ((i = 0; i < STOP_TIMEOUT_TENTHS; i++)); do
        kill -0 "$pid" 2>/dev/null || break
        sleep 0.1
    done
    if kill -0 "$pid" 2>/dev/null; then
        note "cupsd $pid ignored SIGTERM; killing it"
        kill -KILL "$pid" 2>/dev/null || true
        for ((i = 0; i < STOP_TIMEOUT_TENTHS; i++)); do
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
    fi
    # Our own child: reap it if this shell started it; otherwise it is gone once kill -0 fails.
    wait "$pid" 2>/dev/null || true
    rm -f "$PIDFILE" "$SOCK"
}

do_env() {
    printf 'export CUPS_SERVER=%q\n' "$SOCK"
    printf 'export PRELARIO_CUPS_DIR=%q\n' "$DIR"
}

case $ACTION in
start) do_start ;;
stop) do_stop ;;
env) do_env ;;
*) usage ;;
esac
