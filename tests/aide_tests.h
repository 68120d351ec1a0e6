// SPDX-License-Identifier: GPL-3.0-or-later
// Outils communs des tests : fichiers de données temporaires.
#pragma once

#include "modBD.h"
#include "schema.h"
#include "verrou.h"

#include <QDir>
#include <QLockFile>

#include <QTemporaryDir>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <limits>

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

// L'idCategorie de chaque transaction de clé supérieure à « apres » (« NULL » pour aucune), dans
// l'ordre des clés.
inline QStringList CategoriesDesTransactions(Base &b, qint64 apres = std::numeric_limits<qint64>::min()) {
    Instruction i(b, QStringLiteral("SELECT IFNULL(idCategorie, 'NULL') FROM Transactions WHERE IndexTransaction > ? "
                                    "ORDER BY IndexTransaction"));
    i.bind(1, static_cast<std::int64_t>(apres));
    QStringList t;
    while (i.step()) t << i.texte(0);
    return t;
}
inline QStringList CategoriesDesTransactions(const QString &chemin, qint64 apres = std::numeric_limits<qint64>::min()) {
    Base b(chemin);
    return CategoriesDesTransactions(b, apres);
}

// Met le fichier dans l'état où le laissait une version d'avant les noms à version : index et
// sommes tenus par des déclencheurs sans version dans le nom (ceux de l'ajout des sommes lisent la
// table de l'écriture groupée, vide), pas de totaux des comptes. Les tables restent justes ligne
// à ligne. Rend le nombre de déclencheurs à l'ancien nom.
inline int FormeAncienne(const QString &chemin) {
    Base b(chemin);
    QStringList sql{QStringLiteral("CREATE TABLE kesmar_ecriture_groupee (EnCours INTEGER)")};
    int anciens = 0;
    {
        Instruction i(b, QStringLiteral("SELECT name, sql FROM sqlite_master WHERE type = 'trigger' ORDER BY name"));
        while (i.step()) {
            const QString nom = i.texte(0);
            QString texte = i.texte(1);
            sql << QStringLiteral("DROP TRIGGER %1").arg(nom);
            QString ancien;
            if (nom.startsWith(QLatin1String("kesmar_recherche_v2_"))) ancien = QString(nom).remove(QStringLiteral("v2_"));
            else if (nom == QLatin1String("kesmar_sommes_v2_apres_ajout")) {
                ancien = QStringLiteral("kesmar_graphiques_apres_ajout");
                texte.replace(QStringLiteral("AFTER INSERT ON Transactions BEGIN"),
                              QStringLiteral("AFTER INSERT ON Transactions WHEN NOT EXISTS (SELECT 1 FROM "
                                             "kesmar_ecriture_groupee) BEGIN"));
            } else if (nom == QLatin1String("kesmar_sommes_v2_apres_suppression") ||
                       nom == QLatin1String("kesmar_sommes_v2_apres_modification"))
                ancien = QString(nom).replace(QStringLiteral("kesmar_sommes_v2_"), QStringLiteral("kesmar_graphiques_"));
            if (ancien.isEmpty()) continue;
            sql << texte.replace(nom, ancien);
            ++anciens;
        }
    }
    sql << QStringLiteral("DROP TABLE kesmar_totaux") << QStringLiteral("DROP TABLE kesmar_totaux_remplacee");
    for (const QString &s : sql) b.executer(s);
    return anciens;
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

// Réglages (kesmar.conf) à ce seul processus : chaque fonction de test tourne dans un processus
// à elle, en parallèle des autres, et le mode d'essai de Qt leur donnerait à toutes un même
// fichier (une fonction y effacerait ce qu'une autre vient d'y retenir).
inline void ReglagesAPart() {
    static QTemporaryDir dossier;
    qputenv("XDG_CONFIG_HOME", QDir(dossier.path()).filePath(QStringLiteral("config")).toLocal8Bit());
    qputenv("XDG_DATA_HOME", QDir(dossier.path()).filePath(QStringLiteral("donnees")).toLocal8Bit());
    qputenv("XDG_CACHE_HOME", QDir(dossier.path()).filePath(QStringLiteral("cache")).toLocal8Bit());
}

}  // namespace kesmar::test
