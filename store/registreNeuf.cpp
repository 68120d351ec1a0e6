// SPDX-License-Identifier: GPL-3.0-or-later
#include "registreNeuf.h"

#include "sauvegarde.h"
#include "schema.h"
#include "sqlite.h"

#include <QDir>
#include <QFileInfo>

#include <sqlite3.h>

#include <cerrno>
#include <cstring>

#include <sys/stat.h>
#include <unistd.h>

namespace kesmar {

// Builds a new register under a provisional name and gives it its final name only once it is
// complete. CreerRegistre checks the account name before touching the disk, refuses an existing
// target, makes the folder, then creates the tables, inserts account 1 and publishes. An exception
// from any of those last three steps removes the provisional file and is thrown on to the caller.
QString NomDeCompteValide(const QString &brut) {
    const QString nom = brut.trimmed();
    if (nom.isEmpty()) throw Refus(QStringLiteral("le nom du compte ne peut pas être vide"));
    for (QChar c : nom)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            throw Refus(QStringLiteral("le nom du compte ne peut pas contenir de saut de ligne ni de tabulation"));
    return nom;
}

namespace {

// Crée le dossier et ceux qui manquent au-dessus, privés (0700) : il contiendra des données bancaires.
void creerDossier(const QString &dossier) {
    if (QFileInfo(dossier).isDir()) return;
    const QString parent = QFileInfo(dossier).absolutePath();
    // Climbs until a folder exists or a path is its own parent, then creates each level on the way
    // back down.
    if (parent != dossier) creerDossier(parent);
    if (::mkdir(QFile::encodeName(dossier).constData(), 0700) == 0) return;
    // Copied at once, since the QFileInfo call below may change errno. EEXIST with a folder now
    // present means someone else created it after the first test, which is as good as success.
    const int e = errno;
    if (e == EEXIST && QFileInfo(dossier).isDir()) return;
    throw Refus(QStringLiteral("le dossier « %1 » ne peut pas être créé (%2)")
                    .arg(dossier, e == EEXIST ? QStringLiteral("un fichier porte déjà ce nom") : TexteErrno(e)));
}

}  // namespace

int CreerRegistre(const QString &chemin, const QString &nomPremierCompte) {
    const QString nom = NomDeCompteValide(nomPremierCompte);
    if (QFileInfo::exists(chemin))
        throw Refus(QStringLiteral("le fichier « %1 » existe déjà").arg(chemin));
    const QString dossier = QFileInfo(chemin).absolutePath();
    creerDossier(dossier);
    if (::access(QFile::encodeName(dossier).constData(), W_OK) != 0)
        throw Refus(QStringLiteral("le dossier « %1 » n'est pas accessible en écriture (%2)").arg(dossier, TexteErrno(errno)));
    const QString provisoire = CheminProvisoire(chemin, ::getpid());
    // The name depends on the process id, which the system reuses, so an interrupted run may have
    // left a file there.
    RetirerFichierBase(provisoire);
    try {
        CreerBase(provisoire);
        {
            // This block ends the statement, the transaction and the connection before the file is
            // published.
            Base base(provisoire);
            TransactionBD tr(base);
            Instruction ins(base, QStringLiteral("INSERT INTO Compte (id, nom) VALUES (1, ?)"));
            ins.bind(1, nom);
            ins.executer();
            tr.valider();
        }
        PublierFichier(provisoire, chemin);
    } catch (...) {
        RetirerFichierBase(provisoire);
        throw;
    }
    return 1;
}

}  // namespace kesmar
