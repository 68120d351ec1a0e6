// SPDX-License-Identifier: GPL-3.0-or-later
#include "sauvegarde.h"

#include "sqlite.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

#include <sqlite3.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

namespace kesmar {

namespace {

// Au-delà, une base occupée ailleurs fait échouer la copie (environ 5 s d'attente).
constexpr int kAttentesMax = 500;

[[noreturn]] void echec(const QString &phrase) { throw Refus(phrase); }

QByteArray local(const QString &chemin) { return QFile::encodeName(chemin); }

// Every caller opens its own connection here, so a copy shares no handle with the rest of the
// program. The flags given hold no SQLITE_OPEN_CREATE, hence a missing file is an error and not a
// new empty base.
sqlite3 *ouvrirConnexion(const QString &chemin, int flags) {
    sqlite3 *db = nullptr;
    const int rc = sqlite3_open_v2(chemin.toUtf8().constData(), &db, flags, nullptr);
    if (rc != SQLITE_OK) {
        // SQLite usually returns a handle even when opening fails, and that handle holds the
        // precise message. The message must be read before the close below; only without a handle
        // does the text come from the code alone.
        const QString msg = db ? QString::fromUtf8(sqlite3_errmsg(db)) : QString::fromUtf8(sqlite3_errstr(rc));
        sqlite3_close_v2(db);
        throw ErreurBD(rc, msg);
    }
    sqlite3_busy_timeout(db, 100);
    return db;
}

void attendreUnPeu() { std::this_thread::sleep_for(std::chrono::milliseconds(10)); }

}  // namespace

// ---------------------------------------------------------------- fichiers sans écrasement

QString TexteErrno(int e) {
    // A full disk and an exhausted quota give the same phrase, as do the two refusals of access.
    // Codes outside the list fall back on the system's own text, in the local encoding.
    switch (e) {
    case ENOSPC:
    case EDQUOT: return QStringLiteral("le disque est plein");
    case EFBIG: return QStringLiteral("le fichier dépasse la taille permise");
    case EACCES:
    case EPERM: return QStringLiteral("l'accès est refusé");
    case EROFS: return QStringLiteral("le disque est en lecture seule");
    case ENOENT:
    case ENOTDIR: return QStringLiteral("le dossier n'existe pas");
    case EISDIR: return QStringLiteral("c'est un dossier");
    case ENAMETOOLONG: return QStringLiteral("le nom est trop long");
    case EIO: return QStringLiteral("erreur d'entrée-sortie du disque");
    default: return QString::fromLocal8Bit(std::strerror(e));
    }
}

// Syncing a file does not make its name durable: on Linux the directory that holds it needs its
// own fsync. This is best effort, so a directory that cannot be opened is passed over in silence.
void SynchroniserDossier(const QString &fichier) {
    const int fd = ::open(local(QFileInfo(fichier).absolutePath()).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        ::fsync(fd);
        ::close(fd);
    }
}

// With pid 42, « /d/a.db » gives « /d/.a.db.42.partiel ». Staying in the target's directory keeps
// both names on one file system, which link and rename require. RetirerProvisoiresAbandonnes
// parses this same form, so the two must change together.
QString CheminProvisoire(const QString &cible, qint64 pid) {
    const QFileInfo fi(cible);
    return QDir(fi.absolutePath()).filePath(QStringLiteral(".%1.%2.partiel").arg(fi.fileName()).arg(pid));
}

// O_EXCL makes the test for existence and the creation a single operation. The empty file is then
// opened by SQLite without being created again, so the copy keeps mode 0600 from its first byte.
void CreerFichierPrive(const QString &chemin) {
    const int fd = ::open(local(chemin).constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // errno is kept at once, because building the message may call functions that change it.
        const int e = errno;
        if (e == EEXIST) echec(QStringLiteral("le fichier « %1 » existe déjà").arg(chemin));
        echec(QStringLiteral("le fichier « %1 » ne peut pas être créé (%2)").arg(chemin, TexteErrno(e)));
    }
    ::close(fd);
}

void PublierFichier(const QString &provisoire, const QString &cible) {
    const QByteArray p = local(provisoire), c = local(cible);
    // link() échoue si la cible existe : jamais un fichier écrasé, même apparu entre-temps.
    if (::link(p.constData(), c.constData()) == 0) {
        ::unlink(p.constData());
        SynchroniserDossier(cible);
        return;
    }
    // Reached when link() fails. An existing target ends the matter here; for other errors the
    // rename is tried, and its own errno then replaces this one in the message.
    int e = errno;
    if (e == EEXIST) echec(QStringLiteral("le fichier « %1 » existe déjà").arg(cible));
    // Systèmes de fichiers sans liens : renommage qui refuse lui aussi d'écraser.
    if (::renameat2(AT_FDCWD, p.constData(), AT_FDCWD, c.constData(), RENAME_NOREPLACE) == 0) {
        SynchroniserDossier(cible);
        return;
    }
    e = errno;
    if (e == EEXIST) echec(QStringLiteral("le fichier « %1 » existe déjà").arg(cible));
    echec(QStringLiteral("le fichier « %1 » ne peut pas être mis en place (%2)").arg(cible, TexteErrno(e)));
}

// The journals go with the base: a « -journal » left beside a new file of the same name could be
// taken by SQLite for an interrupted transaction to roll back into it. Files that are absent are
// simply passed over.
void RetirerFichierBase(const QString &chemin) {
    for (const char *suffixe : {"", "-journal", "-wal", "-shm"}) QFile::remove(chemin + QLatin1String(suffixe));
}

int RetirerProvisoiresAbandonnes(const QString &dossier, const QString &nomCible) {
    // The target's name is escaped so that its dots match only dots. For «
    // .a.db.1234.partiel-journal », the name is « a.db » and the captured pid is 1234.
    const QString nom = nomCible.isEmpty() ? QStringLiteral(".+") : QRegularExpression::escape(nomCible);
    const QRegularExpression forme(QStringLiteral("^\\.%1\\.(\\d+)\\.partiel(?:-journal|-wal|-shm)?$").arg(nom));
    int retires = 0;
    const QDir d(dossier);
    for (const QFileInfo &fi : d.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks)) {
        const auto m = forme.match(fi.fileName());
        if (!m.hasMatch()) continue;
        // A number too large for 64 bits converts to 0 and is then skipped by the test on pid. A
        // process owned by another user makes kill() fail with EPERM, not ESRCH, so its file stays
        // too.
        const qint64 pid = m.captured(1).toLongLong();
        // Seul un processus mort a abandonné son provisoire ; le nôtre est peut-être en cours.
        if (pid <= 0 || pid == ::getpid() || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        if (QFile::remove(fi.absoluteFilePath())) ++retires;
    }
    return retires;
}

// ---------------------------------------------------------------- copies

QString DossierSauvegardes(const QString &cheminBase) {
    return QDir(QFileInfo(cheminBase).absolutePath()).filePath(QStringLiteral("sauvegardes"));
}

QString PreparerDossierSauvegardes(const QString &cheminBase) {
    const QString dossier = DossierSauvegardes(cheminBase);
    const QFileInfo fi(dossier);
    // EEXIST from mkdir is accepted below, since another process may create the directory between
    // this check and the call.
    if (fi.exists() && !fi.isDir()) echec(QStringLiteral("« %1 » existe mais n'est pas un dossier").arg(dossier));
    // 0700 : les copies contiennent les mêmes données bancaires que le fichier.
    if (!fi.exists() && ::mkdir(local(dossier).constData(), 0700) != 0 && errno != EEXIST)
        echec(QStringLiteral("le dossier « %1 » ne peut pas être créé (%2)").arg(dossier, TexteErrno(errno)));
    return dossier;
}

namespace {
QString racineNom(const QString &cheminBase) {
    // « comptes.db » gives « comptes » and « a.b.db » gives « a.b », but « comptes.dat » keeps its
    // whole name. Listing and naming of copies both go through this root, which is how rotation
    // finds the files made earlier.
    const QFileInfo fi(cheminBase);
    return fi.suffix().compare(QLatin1String("db"), Qt::CaseInsensitive) == 0 ? fi.completeBaseName() : fi.fileName();
}
}  // namespace

std::vector<CopieSauvegarde> ListerSauvegardes(const QString &cheminBase) {
    std::vector<CopieSauvegarde> copies;
    const QDir dossier(DossierSauvegardes(cheminBase));
    if (!dossier.exists()) return copies;
    // The root is escaped and the pattern anchored at both ends, so copies of another base kept in
    // the same directory do not match. Six digits at most keep the number within an int.
    const QRegularExpression forme(QStringLiteral("^%1-(\\d{4})-(\\d{2})-(\\d{2})(?:-(\\d{1,6}))?\\.db$")
                                       .arg(QRegularExpression::escape(racineNom(cheminBase))));
    const auto fichiers = dossier.entryInfoList(QDir::Files | QDir::Hidden | QDir::NoSymLinks);
    for (const QFileInfo &fi : fichiers) {
        const auto m = forme.match(fi.fileName());
        if (!m.hasMatch()) continue;
        const QDate jour(m.captured(1).toInt(), m.captured(2).toInt(), m.captured(3).toInt());
        // The pattern accepts 2024-02-31; QDate rejects it and the file is left out, which also
        // keeps it out of reach of the rotation.
        if (!jour.isValid()) continue;
        // A name without a suffix counts as copy 1 of its day, and « -0 » is discarded. The sort
        // compares numbers, not text, so « -10 » comes after « -9 ».
        const int numero = m.captured(4).isEmpty() ? 1 : m.captured(4).toInt();
        if (numero < 1) continue;
        copies.push_back({fi.absoluteFilePath(), jour, numero});
    }
    std::sort(copies.begin(), copies.end(), [](const CopieSauvegarde &a, const CopieSauvegarde &b) {
        return a.jour != b.jour ? a.jour < b.jour : a.numero < b.numero;
    });
    return copies;
}

bool SauvegardeDuJourExiste(const QString &cheminBase, const QDate &jour) {
    const auto copies = ListerSauvegardes(cheminBase);
    return std::any_of(copies.begin(), copies.end(), [&](const CopieSauvegarde &c) { return c.jour == jour; });
}

// The name is free at the time of the call but not reserved. If another process takes it
// meanwhile, CopieEnLigne refuses at construction or when publishing, and overwrites nothing.
QString ProchaineSauvegarde(const QString &cheminBase, const QDate &jour) {
    const QDir dossier(DossierSauvegardes(cheminBase));
    const QString base = racineNom(cheminBase) + u'-' + jour.toString(QStringLiteral("yyyy-MM-dd"));
    QString nom = base + QStringLiteral(".db");
    for (int n = 2; QFileInfo::exists(dossier.filePath(nom)); ++n) nom = base + QStringLiteral("-%1.db").arg(n);
    return dossier.filePath(nom);
}

QStringList FaireRotation(const QString &cheminBase, const QString &epargnee, int garder) {
    QStringList supprimees;
    // Une copie interrompue (programme arrêté net) ne doit pas rester là pour toujours.
    RetirerProvisoiresAbandonnes(DossierSauvegardes(cheminBase));
    auto copies = ListerSauvegardes(cheminBase);
    // ListerSauvegardes yields absolute paths and the comparison below is on text, so the spared
    // path must be made absolute as well.
    const QString garde = epargnee.isEmpty() ? QString() : QFileInfo(epargnee).absoluteFilePath();
    // With 9 copies and « garder » at 7, enTrop is 2. A value of 0 or less counts as 1, so the
    // rotation cannot ask for every copy to go; the comparison first avoids an unsigned
    // subtraction below zero.
    std::size_t enTrop = copies.size() > static_cast<std::size_t>(std::max(garder, 1))
                             ? copies.size() - static_cast<std::size_t>(std::max(garder, 1))
                             : 0;
    // The list runs from oldest to newest. The spared copy is skipped without lowering enTrop, so
    // the next oldest goes in its place.
    for (const CopieSauvegarde &c : copies) {
        if (enTrop == 0) break;
        if (c.chemin == garde) continue;
        if (QFile::remove(c.chemin)) supprimees << c.chemin;
        // A copy that cannot be deleted still counts, so a failure does not push the deletion on
        // to a more recent copy.
        --enTrop;
    }
    return supprimees;
}

// ---------------------------------------------------------------- CopieEnLigne

CopieEnLigne::CopieEnLigne(const QString &source, const QString &destination)
    : source_(source), destination_(destination), provisoire_(CheminProvisoire(destination, ::getpid())) {
    if (!QFileInfo(source).isFile()) echec(QStringLiteral("le fichier « %1 » n'existe pas").arg(source));
    if (QFileInfo::exists(destination)) echec(QStringLiteral("le fichier « %1 » existe déjà").arg(destination));
    // Un provisoire à notre pid ne peut venir que d'un processus mort avant nous.
    RetirerFichierBase(provisoire_);
    // The destructor does not run for an object whose constructor throws, so this block must
    // release the connections and the temporary file itself. The source opens first: if that
    // fails, no file has been created.
    try {
        src_ = ouvrirConnexion(source, SQLITE_OPEN_READONLY);
        CreerFichierPrive(provisoire_);
        dst_ = ouvrirConnexion(provisoire_, SQLITE_OPEN_READWRITE);
        copie_ = sqlite3_backup_init(dst_, "main", src_, "main");
        // sqlite3_backup_init reports its error on the destination connection, even when the
        // source is the cause.
        if (!copie_) throw ErreurBD(sqlite3_errcode(dst_), QString::fromUtf8(sqlite3_errmsg(dst_)));
    } catch (...) {
        fermer();
        RetirerFichierBase(provisoire_);
        throw;
    }
}

CopieEnLigne::~CopieEnLigne() {
    fermer();
    if (!terminee_) RetirerFichierBase(provisoire_);
}

// The backup must be finished before its two connections are closed. Each pointer is set to null
// once released, so the method may be called again, as the destructor does after a failed step.
void CopieEnLigne::fermer() {
    if (copie_) sqlite3_backup_finish(copie_);
    copie_ = nullptr;
    if (dst_) sqlite3_close_v2(dst_);
    dst_ = nullptr;
    if (src_) sqlite3_close_v2(src_);
    src_ = nullptr;
}

bool CopieEnLigne::Etape(int pages) {
    // Once finished, further calls return true and do nothing. After a failure copie_ is null and
    // the object cannot be used again; a new one must be built.
    if (terminee_) return true;
    if (!copie_) echec(QStringLiteral("la copie a déjà échoué"));
    const int rc = sqlite3_backup_step(copie_, pages);
    if (rc == SQLITE_OK) {
        // SQLITE_OK means that pages were copied and some remain. The counter goes back to zero,
        // so the limit applies to busy steps in a row, not to their total over a long copy.
        attentes_ = 0;
        return false;
    }
    // BUSY et LOCKED : l'étape se refait plus tard, comme le veut sqlite3_backup_step (rien n'a échoué).
    if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED) {
        // The 500th busy step in a row is still tolerated; the 501st closes everything and throws.
        // No pause is made here: waiting between steps is left to the caller.
        if (++attentes_ > kAttentesMax) {
            fermer();
            echec(QStringLiteral("le fichier « %1 » est resté occupé par un autre programme").arg(source_));
        }
        return false;
    }
    if (rc != SQLITE_DONE) {
        const QString msg = QString::fromUtf8(sqlite3_errstr(rc));
        fermer();
        throw ErreurBD(rc, msg);
    }
    // Finishing the backup can itself report an error, so its code is checked too. The pointer is
    // cleared right after, or fermer() would finish the same backup twice.
    const int fin = sqlite3_backup_finish(copie_);
    copie_ = nullptr;
    if (fin != SQLITE_OK) {
        const QString msg = QString::fromUtf8(sqlite3_errmsg(dst_));
        fermer();
        throw ErreurBD(fin, msg);
    }
    // sqlite3_close and not its v2 form, which defers closing and hides what is still open. The
    // file must be closed and that result checked before it takes its final name.
    const int fermeture = sqlite3_close(dst_);
    dst_ = nullptr;
    fermer();
    if (fermeture != SQLITE_OK) throw ErreurBD(fermeture, QString::fromUtf8(sqlite3_errstr(fermeture)));
    // If publishing throws, terminee_ stays false and the destructor removes the temporary file.
    PublierFichier(provisoire_, destination_);
    terminee_ = true;
    return true;
}

// SQLite updates these counts at each step, so they mean nothing before the first one. Both fall
// back to 0 once the copy is finished or has failed.
int CopieEnLigne::pagesTotales() const { return copie_ ? sqlite3_backup_pagecount(copie_) : 0; }
int CopieEnLigne::pagesRestantes() const { return copie_ ? sqlite3_backup_remaining(copie_) : 0; }

// ---------------------------------------------------------------- d'un coup

QString Sauvegarder(const QString &cheminBase, const QDate &jour, bool rotation) {
    if (!QFileInfo(cheminBase).isFile()) echec(QStringLiteral("le fichier « %1 » n'existe pas").arg(cheminBase));
    PreparerDossierSauvegardes(cheminBase);
    const QString destination = ProchaineSauvegarde(cheminBase, jour);
    CopieEnLigne copie(cheminBase, destination);
    // Steps follow each other without pause while pages move; the 10 ms wait comes only after a
    // busy step. An exception leaves through the destructor of « copie », which removes the
    // temporary file.
    while (!copie.Etape(256))
        if (copie.attentes() > 0) attendreUnPeu();
    // Rotation comes after publication: a copy that fails costs no earlier one.
    if (rotation) FaireRotation(cheminBase, destination);
    return destination;
}

void CopierBaseVers(const QString &source, const QString &destination) {
    // Releases what was opened, in the required order, whichever line below throws. Finishing an
    // incomplete backup rolls back the destination, which then keeps its former content.
    struct Connexions {
        sqlite3 *src = nullptr, *dst = nullptr;
        sqlite3_backup *copie = nullptr;
        ~Connexions() {
            if (copie) sqlite3_backup_finish(copie);
            if (dst) sqlite3_close_v2(dst);
            if (src) sqlite3_close_v2(src);
        }
    } c;
    c.src = ouvrirConnexion(source, SQLITE_OPEN_READONLY);
    c.dst = ouvrirConnexion(destination, SQLITE_OPEN_READWRITE);
    c.copie = sqlite3_backup_init(c.dst, "main", c.src, "main");
    if (!c.copie) throw ErreurBD(sqlite3_errcode(c.dst), QString::fromUtf8(sqlite3_errmsg(c.dst)));
    int attentes = 0;
    for (;;) {
        // Tout en une étape : la destination est remplacée en une seule transaction.
        const int rc = sqlite3_backup_step(c.copie, -1);
        if (rc == SQLITE_DONE) break;
        // BUSY et LOCKED : l'étape se refait plus tard, comme le veut sqlite3_backup_step.
        if ((rc == SQLITE_BUSY || rc == SQLITE_LOCKED) && ++attentes <= kAttentesMax) {
            attendreUnPeu();
            continue;
        }
        if (rc == SQLITE_BUSY || rc == SQLITE_LOCKED)
            echec(QStringLiteral("le fichier « %1 » est resté occupé par un autre programme").arg(destination));
        throw ErreurBD(rc, QString::fromUtf8(sqlite3_errstr(rc)));
    }
    const int fin = sqlite3_backup_finish(c.copie);
    // Cleared before the test, since throwing runs the destructor, which would finish the backup a
    // second time.
    c.copie = nullptr;
    if (fin != SQLITE_OK) throw ErreurBD(fin, QString::fromUtf8(sqlite3_errmsg(c.dst)));
}

}  // namespace kesmar
