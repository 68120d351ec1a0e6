// SPDX-License-Identifier: GPL-3.0-or-later
// Cible de l'import d'un ancien fichier Access : les octets reçus sont écrits dans un fichier,
// lu par libmdb puis converti en fichier de données, comme le fait « kesmar-base importer ».
// Le fichier d'exemple, muté par libFuzzer, sert de point de départ (corpus/import).
#include "cibles.h"

#include "importMdb.h"
#include "lecteurJet.h"
#include "outil.h"
#include "sauvegarde.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

namespace kesmar::fuzz {

namespace {

// Un dossier de travail par processus, en mémoire quand c'est possible (les synchronisations
// de SQLite y sont gratuites).
const QString &dossier() {
    static QTemporaryDir d(QDir(QStringLiteral("/dev/shm")).exists() ? QStringLiteral("/dev/shm/kesmar-fuzz-XXXXXX")
                                                                      : QDir::tempPath() + QStringLiteral("/kesmar-fuzz-XXXXXX"));
    static const QString chemin = d.path();
    return chemin;
}

}  // namespace

int EprouverImport(const std::uint8_t *d, std::size_t n) {
    const QString ancien = dossier() + QStringLiteral("/Transactions.mdb");
    const QString cible = dossier() + QStringLiteral("/Transactions.db");
    {
        QFile f(ancien);
        EXIGER(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        EXIGER(f.write(reinterpret_cast<const char *>(d), static_cast<qint64>(n)) == static_cast<qint64>(n));
    }
    RetirerFichierBase(cible);
    try {
        const outil::AncienneBase a = outil::LireAncienneBase(ancien);
        // Écrit, relu et comparé ligne à ligne par l'import lui-même ; un échec doit être propre.
        try {
            outil::EcrireNouvelleBase(a, cible);
            EXIGER(QFile::exists(cible));
        } catch (const Refus &) {
            EXIGER(!QFile::exists(cible));
        } catch (const ErreurBD &) {
            EXIGER(!QFile::exists(cible));
        }
    } catch (const Refus &r) {
        EXIGER(!r.phrase().isEmpty());
    }
    RetirerFichierBase(cible);
    return 0;
}

}  // namespace kesmar::fuzz
