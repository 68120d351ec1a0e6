// SPDX-License-Identifier: GPL-3.0-or-later
#include "verrou.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFileInfo>
#include <QStandardPaths>

#include <sys/stat.h>
#include <unistd.h>

namespace kesmar {

QString CheminCanonique(const QString &cheminBase) {
    const QFileInfo fi(cheminBase);
    const QString canonique = fi.canonicalFilePath();
    if (!canonique.isEmpty()) return canonique;
    const QString dossier = fi.absoluteDir().canonicalPath();
    if (!dossier.isEmpty()) return QDir(dossier).filePath(fi.fileName());
    return QDir::cleanPath(fi.absoluteFilePath());
}

QString DossierVerrous() {
    const QString execution = qEnvironmentVariable("XDG_RUNTIME_DIR");
    if (!execution.isEmpty() && QFileInfo(execution).isDir()) return execution;
    // Sans dossier d'exécution : un dossier à soi (0700) dans /tmp ; s'il appartient à un
    // autre utilisateur, qui pourrait y poser ou retirer des verrous, le cache personnel.
    QString dossier = QDir(QDir::tempPath()).filePath(QStringLiteral("kesmar-%1").arg(::getuid()));
    ::mkdir(QFile::encodeName(dossier).constData(), 0700);
    const QFileInfo fi(dossier);
    if (fi.isSymLink() || !fi.isDir() || fi.ownerId() != ::getuid()) {
        dossier = QDir(QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation))
                      .filePath(QStringLiteral("kesmar"));
        QDir().mkpath(dossier);
    }
    return dossier;
}

QString NomVerrou(const QString &cheminBase) {
    const QByteArray empreinte =
        QCryptographicHash::hash(CheminCanonique(cheminBase).toUtf8(), QCryptographicHash::Sha256).toHex().left(24);
    return QStringLiteral("kesmar-") + QString::fromLatin1(empreinte);
}

VerrouRegistre::VerrouRegistre(const QString &cheminBase)
    : chemin_(QDir(DossierVerrous()).filePath(NomVerrou(cheminBase) + QStringLiteral(".verrou"))), fichier_(chemin_) {
    // Jamais périmé par l'âge : kesmar reste ouvert des heures. Un verrou dont le processus
    // n'existe plus est repris quand même (QLockFile le reconnaît).
    fichier_.setStaleLockTime(0);
}

VerrouRegistre::~VerrouRegistre() {
    if (fichier_.isLocked()) fichier_.unlock();
}

VerrouRegistre::Etat VerrouRegistre::Prendre(int attenteMs) {
    if (fichier_.isLocked()) return Etat::Pris;
    if (fichier_.tryLock(attenteMs)) return Etat::Pris;
    if (fichier_.error() != QLockFile::LockFailedError) return Etat::Impossible;
    qint64 pid = 0;
    QString machine, programme;
    if (fichier_.getLockInfo(&pid, &machine, &programme) && programme == QLatin1String("kesmar-base"))
        return Etat::Outil;
    return Etat::Programme;
}

}  // namespace kesmar
