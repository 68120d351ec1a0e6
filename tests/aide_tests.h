// SPDX-License-Identifier: GPL-3.0-or-later
// Outils communs des tests : fichiers de données temporaires.
#pragma once

#include "modBD.h"
#include "schema.h"
#include "verrou.h"

#include <QLockFile>

#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QVariant>

namespace kesmar::test {

// Un fichier de données neuf dans un dossier temporaire.
class FichierTest {
public:
    FichierTest() : chemin_(dossier_.filePath(QStringLiteral("Transactions.db"))) { CreerBase(chemin_); }
    const QString &chemin() const { return chemin_; }
    QString dossier() const { return dossier_.path(); }

    // Exécute du SQL sur une connexion à part (comme le ferait un autre programme).
    void sql(const QString &texte) const {
        Base b(chemin_);
        b.executer(texte);
    }
    void compte(int id, const QString &nom) const { inserer(QStringLiteral("Compte"), id, nom); }
    void categorie(int id, const QString &nom) const { inserer(QStringLiteral("Categorie"), id, nom); }
    // Une transaction ; categorie 0 → Null.
    void transaction(const QString &date, const QString &type, double montant, int idCompte, int idCategorie = 0,
                     const QString &details = QString()) const {
        Base b(chemin_);
        Instruction i(b, QStringLiteral("INSERT INTO Transactions (DateTransaction, DetailsTransaction, TypeTransaction, "
                                        "MontantTransaction, idCompte, idCategorie) VALUES (?, ?, ?, ?, ?, ?)"));
        i.bind(1, date);
        i.bind(2, details);
        i.bind(3, type);
        i.bind(4, montant);
        i.bind(5, idCompte);
        if (idCategorie == 0) i.bindNull(6);
        else i.bind(6, idCategorie);
        i.executer();
    }
    // Nombre de lignes d'une table.
    int nbLignes(const QString &table = QStringLiteral("Transactions")) const {
        Base b(chemin_);
        Instruction i(b, QStringLiteral("SELECT COUNT(*) FROM ") + table);
        i.step();
        return static_cast<int>(i.entier(0));
    }

private:
    void inserer(const QString &table, int id, const QString &nom) const {
        Base b(chemin_);
        Instruction i(b, QStringLiteral("INSERT INTO %1 (id, nom) VALUES (?, ?)").arg(table));
        i.bind(1, id);
        i.bind(2, nom);
        i.executer();
    }
    QTemporaryDir dossier_;
    QString chemin_;
};

// Remet les déclencheurs d'ajout de l'index et des sommes dans leur forme d'avant l'écriture
// groupée (sans la condition qui la lit), comme dans un fichier fait par une version d'avant.
// Rend le nombre de déclencheurs refaits.
inline int AnciensDeclencheurs(const QString &chemin) {
    Base b(chemin);
    QStringList refaits;
    {
        Instruction i(b, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' AND "
                                        "instr(sql, 'kesmar_ecriture_groupee') > 0"));
        while (i.step()) {
            QString sql = i.texte(1);
            sql.replace(QStringLiteral("WHEN NOT EXISTS (SELECT 1 FROM kesmar_ecriture_groupee) BEGIN"), QStringLiteral("BEGIN"));
            sql.replace(QStringLiteral("NOT EXISTS (SELECT 1 FROM kesmar_ecriture_groupee) AND "), QString());
            refaits << QStringLiteral("DROP TRIGGER %1").arg(i.texte(0)) << sql;
        }
    }
    for (const QString &sql : refaits) b.executer(sql);
    return static_cast<int>(refaits.size() / 2);
}

// Le verrou du registre est tenu par ce processus-là. Lu sans le prendre : une prise d'essai,
// même brève, ferait croire au kesmar qui démarre à cet instant qu'un autre a le fichier
// ouvert (il s'effacerait devant un programme qui n'existe pas).
inline bool VerrouTenuPar(const QString &fichier, qint64 pid) {
    QLockFile l(VerrouRegistre(fichier).chemin());
    qint64 tenant = 0;
    QString machine, programme;
    return l.getLockInfo(&tenant, &machine, &programme) && tenant == pid;
}

}  // namespace kesmar::test
