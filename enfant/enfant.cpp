// SPDX-License-Identifier: GPL-3.0-or-later
#include "enfant.h"

#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QProcessEnvironment>
#include <QRegularExpression>
#include <QStandardPaths>

#include <algorithm>
#include <csignal>
#include <cstdio>

#include <fcntl.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <unistd.h>

// Sous AddressSanitizer, RLIMIT_AS empêcherait l'enfant de démarrer (ombre de plusieurs To).
#if defined(__SANITIZE_ADDRESS__)
#define KESMAR_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
// The test is nested rather than joined to the #elif because a compiler without __has_feature
// could not parse the call, even behind a defined().
#define KESMAR_ASAN 1
#endif
#endif

namespace kesmar::enfant {

namespace {

constexpr qsizetype kLigneMax = 64 * 1024;  // une ligne d'erreur plus longue est coupée
// The oldest lines go first. The search for signs of memory exhaustion and the refusal taken from
// the last line therefore see only the end of what the child wrote.
constexpr qsizetype kLignesGardees = 20;

// Une variable d'environnement entière et positive, qui ne peut qu'abaisser la limite.
template <class T>
T abaissee(const char *nom, T defaut) {
    // With a default of 100, « 30 » gives 30, « 500 » gives 100, and « 0 », « -5 » or « abc » also
    // give 100. The minimum is taken in 64 bits before the cast, so a huge value cannot wrap
    // around in T.
    bool ok = false;
    const qlonglong v = qEnvironmentVariable(nom).toLongLong(&ok);
    if (!ok || v <= 0) return defaut;
    return static_cast<T>(std::min<qlonglong>(v, static_cast<qlonglong>(defaut)));
}

// Ce que laissent sur la sortie d'erreur un new, un g_malloc ou ASan à court de mémoire.
bool parleDeMemoire(const QStringList &lignes) {
    // Looks for fragments, case included, because the surrounding text varies with the library
    // that ran out of memory.
    for (const QString &l : lignes)
        if (l.contains(QLatin1String("bad_alloc")) || l.contains(QLatin1String("rss limit exhausted")) ||
            l.contains(QLatin1String("failed to allocate")) || l.contains(QLatin1String("out of memory")) ||
            l.contains(QLatin1String("allocation-size-too-big")))
            return true;
    return false;
}

// Une phrase de l'appelant, qui nomme le fichier (%1) et le programme (%2) s'il le veut.
QString remplir(const QString &modele, const QString &fichier, const QString &programme) {
    // Uses replace() rather than arg(), so a sentence may omit either marker or repeat it.
    QString r = modele;
    r.replace(QLatin1String("%1"), fichier);
    return r.replace(QLatin1String("%2"), programme);
}

}  // namespace

// Starts from the values built into Limites and lets the environment tighten three of them; the
// maximum output size has no variable here.
Limites Limites::ParDefaut() {
    Limites l;
    l.memoireMo = abaissee("KESMAR_ENFANT_MEMOIRE_MO", l.memoireMo);
    l.cpuSecondes = abaissee("KESMAR_ENFANT_CPU_S", l.cpuSecondes);
    l.sansProgresMs = abaissee("KESMAR_ENFANT_SANS_PROGRES_MS", l.sansProgresMs);
    return l;
}

// Recognises the line written by SignalerProgression, and the two formats must change together.
// Returns -1 for anything else, which ligneErreur then treats as ordinary error text. «
// Progression : 42 % » gives 42 and « Progression : 250 % » gives 100.
int LireProgression(const QString &ligne) {
    static const QRegularExpression forme(QStringLiteral("^Progression : (\\d{1,3}) %$"));
    const auto m = forme.match(ligne.trimmed());
    if (!m.hasMatch()) return -1;
    return std::min(m.captured(1).toInt(), 100);
}

// Runs in the child. The sentence must fit on one line because the parent cuts its error stream at
// each newline: a second line would lose the prefix and no longer be part of the refusal.
void SignalerRefus(const QString &phrase) {
    QString une = phrase;
    une.replace(u'\n', u' ').replace(u'\r', u' ');
    const QByteArray l = (kRefus + une + u'\n').toUtf8();
    std::fwrite(l.constData(), 1, static_cast<std::size_t>(l.size()), stderr);
    std::fflush(stderr);
}

// Beyond reporting a figure, each line restarts the parent's inactivity timer, so a long task that
// writes nothing else must call this often enough.
void SignalerProgression(int pourcent) {
    std::fprintf(stderr, "Progression : %d %%\n", std::clamp(pourcent, 0, 100));
    std::fflush(stderr);
}

// Keeps the real standard output on a new descriptor, then points descriptor 1 at the error
// output, so that text printed by a library cannot mix with the response. The initial flush sends
// anything already buffered to the original output, before the switch. Returns null on failure,
// which EcrireReponse accepts.
std::FILE *ReserverSortieReponse() {
    std::fflush(stdout);
    const int reponse = ::dup(STDOUT_FILENO);
    if (reponse < 0 || ::dup2(STDERR_FILENO, STDOUT_FILENO) < 0) return nullptr;
    // Un tuyau plus large : une grosse réponse passe en moins d'allers-retours (sans effet sur
    // un fichier ou un terminal).
    ::fcntl(reponse, F_SETPIPE_SZ, 1 << 20);
    return ::fdopen(reponse, "wb");
}

// The flush is part of the check, since fwrite may only have filled a buffer and the write error
// would show up there. An empty response succeeds.
bool EcrireReponse(std::FILE *canal, const QByteArray &reponse) {
    if (!canal) return false;
    const auto n = static_cast<std::size_t>(reponse.size());
    return std::fwrite(reponse.constData(), 1, n, canal) == n && std::fflush(canal) == 0;
}

namespace {
QByteArray essaiPose;
}  // namespace

QByteArray EssaiDemande() { return essaiPose; }
void PoserEssai(const QByteArray &essai) { essaiPose = essai; }

// Looks beside the program, then in the neighbouring base folder, then in PATH. The result is an
// empty string when nothing is found.
QString TrouverKesmarBase(const QString &dossierProgramme) {
    const QDir dossier(dossierProgramme);
    for (const QString &candidat : {dossier.filePath(QStringLiteral("kesmar-base")),
                                    dossier.filePath(QStringLiteral("../base/kesmar-base"))}) {
        const QFileInfo fi(candidat);
        if (fi.isFile() && fi.isExecutable()) return fi.canonicalFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("kesmar-base"));
}

Enfant::Enfant(QString programme, QStringList arguments, QString fichier, QObject *parent)
    : QObject(parent), programme_(std::move(programme)), arguments_(std::move(arguments)), fichier_(std::move(fichier)) {
    veille_.setSingleShot(true);
    // The timer measures silence, not total duration: output and error lines restart it.
    connect(&veille_, &QTimer::timeout, this, [this] { arreter(Issue::SansProgres); });
    connect(&processus_, &QProcess::readyReadStandardOutput, this, &Enfant::lireSortie);
    connect(&processus_, &QProcess::readyReadStandardError, this, &Enfant::lireErreurs);
    connect(&processus_, &QProcess::started, this, [this] { r_.pid = processus_.processId(); });
    connect(&processus_, &QProcess::finished, this, &Enfant::fin);
    connect(&processus_, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
        // A program that fails to start does not emit finished, so fin() will not run and the
        // result must be completed here. The other errors are left to fin().
        if (e != QProcess::FailedToStart || fini_) return;
        veille_.stop();
        r_.issue = Issue::NonLance;
        r_.message = remplir(messageNonLance, fichier_, programme_);
        fini_ = true;
        emit termine();
    });
}

Enfant::~Enfant() {
    if (processus_.state() != QProcess::NotRunning) {
        // Disconnected before the kill, otherwise the wait below would call fin() on an object
        // being destroyed. The wait has no time limit, so that the child is reaped.
        processus_.disconnect(this);
        processus_.kill();
        processus_.waitForFinished(-1);
    }
}

// Works once per object: later calls do nothing, and a new run needs a new Enfant.
void Enfant::Demarrer() {
    if (demarre_) return;
    demarre_ = true;
    fini_ = false;
    r_ = Resultat{};
    processus_.setProgram(programme_);
    processus_.setArguments(arguments_);
    processus_.setStandardInputFile(QProcess::nullDevice());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    for (const QString &v : environnement) {
        // Splits at the first equals sign, so « A=b=c » sets A to « b=c ». An entry with no sign,
        // or with nothing before it, is ignored.
        const qsizetype egal = v.indexOf(u'=');
        if (egal > 0) env.insert(v.left(egal), v.mid(egal + 1));
    }
#ifdef KESMAR_ASAN
    const QString options = env.value(QStringLiteral("ASAN_OPTIONS"));
    env.insert(QStringLiteral("ASAN_OPTIONS"),
               (options.isEmpty() ? QString() : options + u':') + QStringLiteral("hard_rss_limit_mb=%1").arg(limites.memoireMo));
    rlim_t memoire = RLIM_INFINITY;  // ASan tient sa propre limite ; RLIMIT_AS le gênerait
#else
    // Converts megabytes to bytes: 512 becomes 536870912. The cast comes before the shift because
    // an int would overflow from 2048 up.
    const rlim_t memoire = static_cast<rlim_t>(limites.memoireMo) << 20;
#endif
    processus_.setProcessEnvironment(env);
    const rlim_t cpu = static_cast<rlim_t>(limites.cpuSecondes);
    const pid_t parent = ::getpid();
    // Entre fork et exec : seulement des appels sûrs dans ce contexte.
    processus_.setChildProcessModifier([memoire, cpu, parent] {
        if (memoire != RLIM_INFINITY) {
            const rlimit as{memoire, memoire};
            ::setrlimit(RLIMIT_AS, &as);
        }
        // SIGXCPU à la limite, SIGKILL une seconde plus tard s'il l'ignore.
        const rlimit c{cpu, cpu + 1};
        ::setrlimit(RLIMIT_CPU, &c);
        ::prctl(PR_SET_PDEATHSIG, SIGKILL);
        // Must come after prctl: the death signal covers a parent that dies later, and this test
        // one that died before the call.
        if (::getppid() != parent) ::_exit(127);  // le parent est déjà parti
    });
    veille_.setInterval(limites.sansProgresMs);
    veille_.start();
    processus_.start(QIODevice::ReadOnly);
}

void Enfant::Annuler() { arreter(Issue::Annule); }

// Only asks for the stop; the result is built in fin() once the process has really ended. In
// arret_, Reussi means that no stop was requested, and the first reason is kept. The test on fini_
// also makes a timer that fires after the end harmless.
void Enfant::arreter(Issue pourquoi) {
    if (fini_) return;
    if (arret_ == Issue::Reussi) arret_ = pourquoi;
    veille_.stop();
    if (processus_.state() != QProcess::NotRunning) processus_.kill();
}

void Enfant::lireSortie() {
    const QByteArray d = processus_.readAllStandardOutput();
    if (d.isEmpty()) return;
    if (arret_ != Issue::Reussi) return;
    // Checked before appending, so the stored output never exceeds the limit. With a limit of 100
    // and 60 bytes held, 40 more are accepted and 41 stop the child.
    if (r_.sortie.size() + d.size() > limites.sortieMaxOctets) {
        arreter(Issue::SortieTropLongue);
        return;
    }
    r_.sortie += d;
    veille_.start();
}

void Enfant::lireErreurs() {
    // A read may end in the middle of a line or of a UTF-8 character, so the bytes wait here until
    // their newline arrives and are decoded only then.
    resteErreurs_ += processus_.readAllStandardError();
    qsizetype fin;
    while ((fin = resteErreurs_.indexOf('\n')) >= 0) {
        ligneErreur(resteErreurs_.left(fin));
        resteErreurs_.remove(0, fin + 1);
    }
    if (resteErreurs_.size() > kLigneMax) {
        ligneErreur(resteErreurs_.left(kLigneMax));
        resteErreurs_.clear();
    }
}

void Enfant::ligneErreur(const QByteArray &octets) {
    if (arret_ == Issue::Reussi) veille_.start();
    const QString ligne = QString::fromUtf8(octets).trimmed();
    const int p = LireProgression(ligne);
    if (p >= 0) {
        emit progression(p);
        return;
    }
    if (ligne.isEmpty()) return;
    // The last marked line wins. It also joins the ordinary error lines below.
    if (refusMarques && ligne.startsWith(kRefus)) refus_ = ligne.mid(kRefus.size()).trimmed();
    r_.erreurs << ligne;
    if (r_.erreurs.size() > kLignesGardees) r_.erreurs.removeFirst();
}

void Enfant::fin() {
    if (fini_) return;
    veille_.stop();
    // What remains in the pipes is drained before the outcome is chosen, because this last read
    // can still exceed the output limit and set arret_, or bring the line that explains a failure.
    lireSortie();
    resteErreurs_ += processus_.readAllStandardError();
    lireErreurs();
    // A final line without a newline would otherwise be lost, and it may well be the refusal.
    if (!resteErreurs_.isEmpty()) ligneErreur(resteErreurs_);
    resteErreurs_.clear();
    const bool tue = processus_.exitStatus() == QProcess::CrashExit;
    // After a crash exit on Unix, exitCode() holds the signal number, which is compared with
    // SIGXCPU below.
    if (tue) r_.signal = processus_.exitCode();
    else r_.code = processus_.exitCode();

    // A requested stop comes first, since our own kill would otherwise look like an ordinary
    // signal. Without marked refusals, code 2 with a plain error line is a refusal, code 3 a
    // failure, and code 1 with « bad_alloc » a lack of memory.
    if (arret_ != Issue::Reussi) r_.issue = arret_;
    else if (tue) r_.issue = r_.signal == SIGXCPU ? Issue::Processeur : parleDeMemoire(r_.erreurs) ? Issue::Memoire : Issue::Signal;
    else if (r_.code == 0) r_.issue = Issue::Reussi;
    else if (refusMarques && !refus_.isEmpty()) r_.issue = Issue::Refus;
    else if (!refusMarques && (r_.code == 1 || r_.code == 2) && !r_.erreurs.isEmpty() && !parleDeMemoire(r_.erreurs))
        r_.issue = Issue::Refus;
    else r_.issue = parleDeMemoire(r_.erreurs) ? Issue::Memoire : Issue::Echec;

    switch (r_.issue) {
    case Issue::Reussi: r_.message.clear(); break;
    // The list cannot be empty here: without marked refusals, this outcome is chosen only when at
    // least one error line was kept.
    case Issue::Refus: r_.message = refusMarques ? refus_ : r_.erreurs.last(); break;
    case Issue::Annule: r_.message = remplir(messageAnnule, fichier_, programme_); break;
    case Issue::NonLance: r_.message = remplir(messageNonLance, fichier_, programme_); break;
    default: r_.message = remplir(messageArret, fichier_, programme_); break;
    }
    // Set before the signal so that a slot calling Attendre() gets the result at once instead of
    // waiting again.
    fini_ = true;
    emit termine();
}

// Other events of the thread keep running during the wait, so the caller may be re-entered. Before
// Demarrer() or after the end, it returns immediately with the current result.
Resultat Enfant::Attendre() {
    if (!demarre_) return r_;
    if (!fini_) {
        QEventLoop boucle;
        connect(this, &Enfant::termine, &boucle, &QEventLoop::quit);
        // « termine » ne peut arriver que par la boucle : il n'est pas déjà passé.
        if (!fini_) boucle.exec();
    }
    return r_;
}

// For a caller that received a response but could not decode it. It changes the result passed in,
// not the one held by this object.
void Enfant::RefuserReponse(Resultat &r) const {
    r.issue = Issue::ReponseMalFormee;
    r.message = remplir(messageArret, fichier_, programme_);
}

}  // namespace kesmar::enfant
