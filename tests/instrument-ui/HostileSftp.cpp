/*
 * Sets up a simulated instrument whose SFTP server misbehaves on purpose. hostileSftpOptions gives
 * sshd a ForceCommand, so each session runs the Perl relay with a mode word and a pattern in place
 * of the usual SFTP server. installHostileSftp writes that relay into the started instrument's
 * root, which has to happen before the first SFTP session. The relay either answers the INIT
 * itself (silent, huge-version, huge-length) or forks the instrument's sftp-server and stands
 * between it and the client. loginsAccepted reads the sshd log to count the root logins so far.
 */
#include "tests/instrument-ui/HostileSftp.h"

#include <QRegularExpression>

namespace {

// Both the file written by installHostileSftp and the ForceCommand use this path, so they always
// agree. The relay splits requests into messages of a 4-byte big-endian length plus that many
// bytes. In hang-on-open mode, once an OPEN or OPENDIR holding the pattern arrives, it forwards
// nothing more in either direction. In answer-twice mode, it sends any non-VERSION reply twice
// when the matching request's id held the pattern. In trickle mode, the VERSION message passes
// whole, and each later byte goes out alone 0.1 s apart.
const QString RelayPath = QStringLiteral("/usr/local/lib/kxsim-sftp-relay.pl");

// Runs in the instrument's root as the SFTP server of every session. Perl is there on every Debian
// system (perl-base), and needs no module beyond its own.
const char* const RelayScript = R"PERL(
use strict;
use warnings;
my ($mode, $pattern) = @ARGV;
$pattern = '' unless defined $pattern;
binmode STDIN;
binmode STDOUT;
sub swallow { my $b; while (sysread(STDIN, $b, 65536)) {} exit 0; }
swallow() if $mode eq 'silent';
if ($mode eq 'huge-version') { syswrite(STDOUT, pack('N', 65537) . "\x02" . ("\0" x 65536)); swallow(); }
if ($mode eq 'huge-length') { syswrite(STDOUT, pack('N', 0x80000000) . "\x02\0\0\0\x03"); swallow(); }
pipe(my $serverIn, my $toServer) or die;
pipe(my $fromServer, my $serverOut) or die;
my $pid = fork();
die unless defined $pid;
if ($pid == 0) {
    close $toServer;
    close $fromServer;
    open(STDIN, '<&', $serverIn) or die;
    open(STDOUT, '>&', $serverOut) or die;
    exec('/usr/lib/openssh/sftp-server') or exit 127;
}
close $serverIn;
close $serverOut;
my $hung = 0;
my %twice;
my $answers = '';
my $requests = '';
my $head = '';
my $versionLeft = -1;
while (1) {
    my $rin = '';
    vec($rin, fileno(STDIN), 1) = 1;
    vec($rin, fileno($fromServer), 1) = 1;
    my $ready = select(my $rout = $rin, undef, undef, undef);
    next if $ready <= 0;
    if (vec($rout, fileno(STDIN), 1)) {
        my $got = sysread(STDIN, my $buf, 65536);
        last unless $got;
        next if $hung;
        # Requests go on whole, so that an OPEN naming the pattern is seen before it goes.
        $requests .= $buf;
        while (length($requests) >= 4) {
            my $length = unpack('N', $requests);
            last if length($requests) < 4 + $length;
            my $message = substr($requests, 0, 4 + $length, '');
            my $type = ord(substr($message, 4, 1));
            if ($mode eq 'hang-on-open' && ($type == 3 || $type == 11) && index($message, $pattern) >= 0) {
                $hung = 1;
                last;
            }
            $twice{unpack('N', substr($message, 5, 4))} = 1 if $mode eq 'answer-twice' && $type != 1 && index($message, $pattern) >= 0;
            syswrite($toServer, $message);
        }
    }
    if (vec($rout, fileno($fromServer), 1)) {
        my $got = sysread($fromServer, my $buf, 65536);
        last unless $got;
        next if $hung;
        if ($mode eq 'answer-twice') {
            $answers .= $buf;
            while (length($answers) >= 9) {
                my $length = unpack('N', $answers);
                last if length($answers) < 4 + $length;
                my $message = substr($answers, 0, 4 + $length, '');
                my $id = unpack('N', substr($message, 5, 4));
                my $again = ord(substr($message, 4, 1)) != 2 && delete $twice{$id};
                syswrite(STDOUT, $again ? $message . $message : $message);
            }
            next;
        }
        if ($mode eq 'trickle') {
            while (length($buf) > 0 && $versionLeft != 0) {
                if ($versionLeft < 0) {
                    $head .= substr($buf, 0, 4 - length($head), '');
                    if (length($head) == 4) {
                        $versionLeft = unpack('N', $head);
                        syswrite(STDOUT, $head);
                    }
                    next;
                }
                my $part = substr($buf, 0, $versionLeft, '');
                syswrite(STDOUT, $part);
                $versionLeft -= length($part);
            }
            for my $i (0 .. length($buf) - 1) {
                syswrite(STDOUT, substr($buf, $i, 1)) or exit 0;
                select(undef, undef, undef, 0.1);
            }
            next;
        }
        syswrite(STDOUT, $buf);
    }
}
kill 'TERM', $pid;
exit 0;
)PERL";

// Maps each mode to the word that the relay script tests in `$mode`.
QString modeName(HostileSftp mode)
{
    switch (mode) {
    case HostileSftp::Silent:
        return QStringLiteral("silent");
    case HostileSftp::HugeVersion:
        return QStringLiteral("huge-version");
    case HostileSftp::HugeLength:
        return QStringLiteral("huge-length");
    case HostileSftp::HangOn:
        return QStringLiteral("hang-on-open");
    case HostileSftp::AnswerTwice:
        return QStringLiteral("answer-twice");
    case HostileSftp::Trickle:
        // Trickle, and any value outside the listed cases, reaches the final return.
        break;
    }
    return QStringLiteral("trickle");
}

} // namespace

// Only the address and the ForceCommand are set; every other option keeps its default.
InstrumentSim::Options hostileSftpOptions(HostileSftp mode, const QString& address, const QByteArray& pattern)
{
    InstrumentSim::Options options;
    options.address = address;
    // Every session runs the relay (sshd runs it through root's shell: the pattern is quoted).
    options.extraConfig = QStringLiteral("ForceCommand /usr/bin/perl %1 %2 '%3'")
                              .arg(RelayPath, modeName(mode), QString::fromLatin1(pattern));
    return options;
}

// Returns whatever sim.writeFile returns; the script is written byte for byte from the raw string.
bool installHostileSftp(const InstrumentSim& sim)
{
    return sim.writeFile(RelayPath, QByteArray(RelayScript));
}

// Counts the matches of "Accepted password for root" in the sshd log seen so far; each match is
// one connection.
int loginsAccepted(const InstrumentSim& sim)
{
    return int(sim.sshdLog().count(QRegularExpression(QStringLiteral("Accepted password for root"))));
}
