// SPDX-License-Identifier: GPL-3.0-or-later
#include "schema.h"

#include "derives.h"
#include "sauvegarde.h"
#include "sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <fcntl.h>
#include <unistd.h>

namespace kesmar {

QString SqlTables() {
    return QStringLiteral(
        "CREATE TABLE Compte (id INTEGER PRIMARY KEY, nom TEXT NOT NULL);\n"
        "CREATE TABLE Categorie (id INTEGER PRIMARY KEY CHECK (id <> 0), nom TEXT NOT NULL);\n"
        "CREATE TABLE Transactions (\n"
        "  IndexTransaction   INTEGER PRIMARY KEY AUTOINCREMENT,\n"
        "  DateTransaction    TEXT,\n"
        "  DetailsTransaction TEXT,\n"
        "  TypeTransaction    TEXT,\n"
        "  MontantTransaction REAL,\n"
        "  idCompte           INTEGER,\n"
        "  idCategorie        INTEGER\n"
        ");\n");
}

// Les sommes et les comptes d'un compte se lisent dans le premier index seul ;
// le total des comptes dans le deuxième ; la liste d'une année et les années dans le troisième ;
// la première date d'un compte dans le quatrième. Les graphiques lisent les deux derniers
// seuls (jour, type, montant, catégorie), sans toucher la table : tous les comptes, puis un seul.
QStringList NomsIndex() {
    return {QStringLiteral("idx_transactions_compte_type"), QStringLiteral("idx_transactions_type"),
            QStringLiteral("idx_transactions_date"),        QStringLiteral("idx_transactions_compte_date"),
            QStringLiteral("idx_transactions_graphiques"),  QStringLiteral("idx_transactions_compte_graphiques")};
}

QStringList SqlIndex() {
    const QStringList noms = NomsIndex();
    return {
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions (idCompte, TypeTransaction, MontantTransaction)")
            .arg(noms[0]),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions (TypeTransaction, MontantTransaction)").arg(noms[1]),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions (DateTransaction)").arg(noms[2]),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions (idCompte, DateTransaction)").arg(noms[3]),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions "
                       "(DateTransaction, TypeTransaction, MontantTransaction, idCategorie)")
            .arg(noms[4]),
        QStringLiteral("CREATE INDEX IF NOT EXISTS %1 ON Transactions "
                       "(idCompte, DateTransaction, TypeTransaction, MontantTransaction, idCategorie)")
            .arg(noms[5]),
    };
}

void CreerBase(const QString &chemin) {
    const QByteArray local = QFile::encodeName(chemin);
    // O_EXCL : jamais un fichier existant ; 0600 : le fichier contient des données bancaires.
    const int fd = ::open(local.constData(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        if (errno == EEXIST)
            throw Refus(QStringLiteral("le fichier « %1 » existe déjà").arg(chemin));
        throw Refus(QStringLiteral("le fichier « %1 » ne peut pas être créé (%2)").arg(chemin, TexteErrno(errno)));
    }
    ::close(fd);
    try {
        Base base(chemin, true);
        // Journal DELETE, celui de SQLite par défaut (et non WAL) : après chaque validation le
        // fichier est complet à lui seul (une simple copie est une sauvegarde entière), sans
        // fichiers -wal/-shm à côté ; un fichier en lecture seule ou sur un partage reste lisible.
        // Chaque ajout reste durable (synchronous FULL, celui par défaut) ; sa validation coûte
        // quelques fsync, peu de chose devant le recalcul du panneau qui suit.
        base.executer(QStringLiteral("PRAGMA journal_mode = DELETE"));
        TransactionBD tr(base);
        base.executer(SqlTables());
        for (const QString &sql : SqlIndex()) base.executer(sql);
        for (const Famille f : kFamilles) CreerFamille(base, f);
        tr.valider();
    } catch (...) {
        QFile::remove(chemin);
        QFile::remove(chemin + QStringLiteral("-journal"));
        throw;
    }
}

QStringList AjouterIndexManquants(Base &base) {
    QStringList crees;
    const QStringList noms = NomsIndex();
    const QStringList sql = SqlIndex();
    for (int i = 0; i < noms.size(); ++i) {
        Instruction existe(base, QStringLiteral("SELECT 1 FROM sqlite_master WHERE type = 'index' AND name = ?"));
        existe.bind(1, noms[i]);
        if (existe.step()) continue;
        base.executer(sql[i]);
        crees << noms[i];
    }
    return crees;
}

}  // namespace kesmar
