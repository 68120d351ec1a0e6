// SPDX-License-Identifier: GPL-3.0-or-later
#include "commandes.h"

#include "exemple.h"
#include "exportCsv.h"
#include "importMdb.h"
#include "outil.h"
#include "sauvegarde.h"
#include "schema.h"
#include "sqlite.h"
#include "verification.h"
#include "verrou.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <limits>
#include <map>
#include <memory>
#include <optional>

#include <unistd.h>

namespace kesmar::outil {

namespace {

const char *const kAide =
    "Usage : kesmar-base COMMANDE ARGUMENTS...\n"
    "Outil du fichier de données de kesmar (Transactions.db). Aucune commande n'écrase un fichier ;\n"
    "une commande refusée laisse le fichier tel qu'il était.\n"
    "\n"
    "Fichier de données\n"
    "  creer FICHIER                     crée un fichier de données vide\n"
    "  exemple FICHIER                   crée un fichier d'exemple (comptes, catégories, transactions)\n"
    "  verifier [--reparer] FICHIER      vérifie l'intégrité, les tables, les index et les transactions\n"
    "                                    que le programme ne peut pas montrer ; --reparer ajoute les index\n"
    "  importer ANCIEN.mdb FICHIER       convertit un ancien fichier Access (Transactions.mdb) en un\n"
    "                                    nouveau fichier (l'ancien n'est pas modifié)\n"
    "  exporter FICHIER [SORTIE.csv]     écrit les transactions en CSV (UTF-8), sur la sortie standard\n"
    "                                    sans SORTIE\n"
    "  sauvegarder FICHIER               copie le fichier dans sauvegardes/ à côté de lui\n"
    "                                    (les 7 copies les plus récentes sont gardées)\n"
    "  restaurer COPIE FICHIER           remet une copie en place, après avoir copié le fichier actuel\n"
    "                                    dans sauvegardes/\n"
    "\n"
    "Comptes et catégories\n"
    "  comptes FICHIER                   liste les comptes : id, nom, nombre de transactions\n"
    "  categories FICHIER                liste les catégories : id, nom, nombre de transactions\n"
    "  compte ajouter FICHIER NOM        ajoute un compte et affiche son id\n"
    "  compte renommer FICHIER ID NOM    renomme un compte\n"
    "  compte supprimer FICHIER ID       supprime un compte qui n'a plus de transactions\n"
    "  categorie ajouter FICHIER NOM     ajoute une catégorie et affiche son id\n"
    "  categorie renommer FICHIER ID NOM renomme une catégorie\n"
    "  categorie supprimer FICHIER ID    supprime une catégorie qu'aucune transaction n'utilise\n"
    "\n"
    "  --help                            affiche cette aide\n"
    "\n"
    "Un nom déjà pris (sans égard à la casse ni aux accents) ou vide est refusé.\n"
    "Code de sortie : 0 réussite, 1 refus ou problème trouvé, 2 commande mal écrite,\n"
    "3 fichier lu qui a arrêté son lecteur (il est peut-être endommagé ; rien n'est écrit).\n";

void exigerArguments(const QStringList &a, qsizetype n, const QString &usage) {
    if (a.size() != n) Refuser(QStringLiteral("Usage : kesmar-base %1").arg(usage), 2);
}

// Un compte ou une catégorie : les deux tables ont les mêmes commandes.
struct Genre {
    QString commande;     // « compte »
    QString table;        // « Compte »
    QString colonne;      // « idCompte »
    QString le;           // « le compte »
    bool feminin = false;
};

const Genre kCompte{QStringLiteral("compte"), QStringLiteral("Compte"), QStringLiteral("idCompte"),
                    QStringLiteral("le compte"), false};
const Genre kCategorie{QStringLiteral("categorie"), QStringLiteral("Categorie"), QStringLiteral("idCategorie"),
                       QStringLiteral("la catégorie"), true};

QString majuscule(QString s) {
    if (!s.isEmpty()) s[0] = s[0].toUpper();
    return s;
}

QString nomValide(const QString &brut) {
    const QString nom = brut.trimmed();
    if (nom.isEmpty()) Refuser(QStringLiteral("Le nom ne peut pas être vide."));
    for (QChar c : nom)
        if (c.category() == QChar::Other_Control || c == QChar::LineSeparator || c == QChar::ParagraphSeparator)
            Refuser(QStringLiteral("Le nom ne peut pas contenir de saut de ligne ni de tabulation."));
    return nom;
}

std::int64_t idValide(const QString &texte) {
    bool ok = false;
    const qlonglong id = texte.trimmed().toLongLong(&ok);
    if (!ok || id < std::numeric_limits<std::int32_t>::min() || id > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("« %1 » n'est pas un id (un nombre entier).").arg(texte), 2);
    return id;
}

// Le nom d'une entrée existante ; Refus si l'id n'existe pas.
QString nomDe(Base &base, const Genre &g, std::int64_t id) {
    Instruction i(base, QStringLiteral("SELECT nom FROM %1 WHERE id = ?").arg(g.table));
    i.bind(1, id);
    if (!i.step())
        Refuser(QStringLiteral("Aucun%1 %2 n'a l'id %3.")
                    .arg(g.feminin ? QStringLiteral("e") : QString(), g.le.section(u' ', 1))
                    .arg(id));
    return i.colonne(0).versTexte();
}

// Refuse un nom que porte déjà une autre entrée (sauf celle d'id « sauf »).
void exigerNomLibre(Base &base, const Genre &g, const QString &nom, std::optional<std::int64_t> sauf) {
    const QString cle = CleNom(nom);
    Instruction i(base, QStringLiteral("SELECT id, nom FROM %1").arg(g.table));
    while (i.step()) {
        if (sauf && i.entier(0) == *sauf) continue;
        const QString autre = i.colonne(1).versTexte();
        if (CleNom(autre) == cle)
            Refuser(QStringLiteral("Le nom « %1 » est déjà pris par %2 %3 « %4 ».").arg(nom, g.le).arg(i.entier(0)).arg(autre));
    }
}

std::int64_t nbTransactions(Base &base, const Genre &g, std::int64_t id) {
    Instruction i(base, QStringLiteral("SELECT COUNT(*) FROM Transactions WHERE %1 = ?").arg(g.colonne));
    i.bind(1, id);
    i.step();
    return i.entier(0);
}

// Le prochain id : après le plus grand, jamais 0 (la catégorie 0 veut dire « aucune »)
// ni négatif ; le premier trou quand les entiers sur 32 bits sont épuisés.
std::int64_t prochainId(Base &base, const Genre &g) {
    Instruction max(base, QStringLiteral("SELECT MAX(id) FROM %1").arg(g.table));
    max.step();
    const std::int64_t plusGrand = max.estNull(0) ? 0 : max.entier(0);
    if (plusGrand < std::numeric_limits<std::int32_t>::max()) return std::max<std::int64_t>(plusGrand, 0) + 1;
    Instruction ids(base, QStringLiteral("SELECT id FROM %1 WHERE id >= 1 ORDER BY id").arg(g.table));
    std::int64_t attendu = 1;
    while (ids.step()) {
        if (ids.entier(0) != attendu) break;
        ++attendu;
    }
    if (attendu > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("Il n'y a plus d'id libre dans la table %1.").arg(g.table));
    return attendu;
}

int ajouter(const Genre &g, const QString &chemin, const QString &nomBrut, QTextStream &sortie) {
    const QString nom = nomValide(nomBrut);
    auto bd = OuvrirFichier(chemin);
    Base &base = bd->base();
    TransactionBD tr(base);
    exigerNomLibre(base, g, nom, std::nullopt);
    const std::int64_t id = prochainId(base, g);
    Instruction ins(base, QStringLiteral("INSERT INTO %1 (id, nom) VALUES (?, ?)").arg(g.table));
    ins.bind(1, id);
    ins.bind(2, nom);
    ins.executer();
    tr.valider();
    sortie << id << Qt::endl;
    return 0;
}

int renommer(const Genre &g, const QString &chemin, const QString &idTexte, const QString &nomBrut, QTextStream &sortie) {
    const std::int64_t id = idValide(idTexte);
    const QString nom = nomValide(nomBrut);
    auto bd = OuvrirFichier(chemin);
    Base &base = bd->base();
    TransactionBD tr(base);
    const QString ancien = nomDe(base, g, id);
    exigerNomLibre(base, g, nom, id);
    Instruction maj(base, QStringLiteral("UPDATE %1 SET nom = ? WHERE id = ?").arg(g.table));
    maj.bind(1, nom);
    maj.bind(2, id);
    maj.executer();
    tr.valider();
    sortie << QStringLiteral("%1 %2 « %3 » s'appelle maintenant « %4 ».").arg(majuscule(g.le)).arg(id).arg(ancien, nom)
           << Qt::endl;
    return 0;
}

int supprimer(const Genre &g, const QString &chemin, const QString &idTexte, QTextStream &sortie) {
    const std::int64_t id = idValide(idTexte);
    auto bd = OuvrirFichier(chemin);
    Base &base = bd->base();
    TransactionBD tr(base);
    const QString nom = nomDe(base, g, id);
    const std::int64_t n = nbTransactions(base, g, id);
    if (n > 0) {
        const QString combien = n > 1 ? QStringLiteral("%1 transactions").arg(n) : QStringLiteral("1 transaction");
        if (g.feminin)
            Refuser(QStringLiteral("La catégorie « %1 » (id %2) sert encore à %3 : elle n'est pas supprimée.")
                        .arg(nom)
                        .arg(id)
                        .arg(combien));
        Refuser(QStringLiteral("Le compte « %1 » (id %2) a encore %3 : il n'est pas supprimé.").arg(nom).arg(id).arg(combien));
    }
    Instruction del(base, QStringLiteral("DELETE FROM %1 WHERE id = ?").arg(g.table));
    del.bind(1, id);
    del.executer();
    tr.valider();
    sortie << QStringLiteral("%1 %2 « %3 » est supprimé%4.")
                  .arg(majuscule(g.le))
                  .arg(id)
                  .arg(nom, g.feminin ? QStringLiteral("e") : QString())
           << Qt::endl;
    return 0;
}

int lister(const Genre &g, const QString &chemin, QTextStream &sortie) {
    auto bd = OuvrirFichier(chemin);
    // L'ordre du programme : celui de ses sélecteurs.
    const auto entrees = &g == &kCompte ? bd->LireComptes() : bd->LireCategories();
    std::map<std::int64_t, std::int64_t> nb;
    std::int64_t sans = 0, orphelines = 0;
    {
        Instruction i(bd->base(), QStringLiteral("SELECT %1, COUNT(*) FROM Transactions GROUP BY %1").arg(g.colonne));
        while (i.step()) {
            if (i.estNull(0)) sans += i.entier(1);
            else nb[i.entier(0)] += i.entier(1);
        }
    }
    sortie << QStringLiteral("id\tnom\ttransactions") << Qt::endl;
    for (const Entree &e : entrees) {
        sortie << e.id << u'\t' << e.nom << u'\t' << nb[e.id] << Qt::endl;
        nb.erase(e.id);
    }
    for (const auto &[id, n] : nb) orphelines += n;
    const auto combien = [](std::int64_t n) {
        return n > 1 ? QStringLiteral("%1 transactions").arg(n) : QStringLiteral("1 transaction");
    };
    if (&g == &kCategorie && sans > 0) sortie << QStringLiteral("Sans catégorie : %1.").arg(combien(sans)) << Qt::endl;
    if (&g == &kCompte && orphelines + sans > 0)
        sortie << QStringLiteral("D'un compte inexistant : %1 (la liste ne les montre pas).").arg(combien(orphelines + sans))
               << Qt::endl;
    return 0;
}

int sauvegarder(const QString &chemin, QTextStream &sortie) {
    if (!QFileInfo(chemin).isFile()) Refuser(QStringLiteral("Le fichier « %1 » n'existe pas.").arg(chemin));
    const QString copie = Sauvegarder(chemin, QDate::currentDate(), false);
    sortie << QStringLiteral("Copie faite : « %1 ».").arg(copie) << Qt::endl;
    for (const QString &retiree : FaireRotation(chemin, copie))
        sortie << QStringLiteral("Copie ancienne retirée : « %1 ».").arg(retiree) << Qt::endl;
    return 0;
}

// Copie octet pour octet, sans écraser (pour garder un fichier que SQLite ne lit plus).
void copierBrut(const QString &source, const QString &destination) {
    QFile entree(source);
    if (!entree.open(QIODevice::ReadOnly))
        Refuser(QStringLiteral("Le fichier « %1 » ne peut pas être lu : %2.").arg(source, entree.errorString()));
    const QString provisoire = CheminProvisoire(destination, ::getpid());
    QFile::remove(provisoire);
    try {
        CreerFichierPrive(provisoire);
        QFile sortie(provisoire);
        if (!sortie.open(QIODevice::WriteOnly) || sortie.write(entree.readAll()) != entree.size() || !sortie.flush() ||
            ::fsync(sortie.handle()) != 0)
            Refuser(QStringLiteral("La copie de « %1 » n'a pas pu être écrite.").arg(source));
        sortie.close();
        PublierFichier(provisoire, destination);
    } catch (...) {
        QFile::remove(provisoire);
        throw;
    }
}

int restaurer(const QString &copie, const QString &chemin, QTextStream &sortie) {
    if (!QFileInfo(copie).isFile()) Refuser(QStringLiteral("La copie « %1 » n'existe pas.").arg(copie));
    if (QFileInfo::exists(chemin) && QFileInfo(copie).canonicalFilePath() == QFileInfo(chemin).canonicalFilePath())
        Refuser(QStringLiteral("La copie et le fichier à remplacer sont le même fichier."));
    // La copie doit être un fichier de données sain, sinon rien n'est touché.
    {
        auto bd = OuvrirFichier(copie);
        Instruction i(bd->base(), QStringLiteral("PRAGMA quick_check"));
        if (!i.step() || i.texte(0) != QLatin1String("ok"))
            Refuser(QStringLiteral("La copie « %1 » est endommagée : elle n'est pas remise en place.").arg(copie));
    }
    if (!QFileInfo::exists(chemin)) {
        CopieEnLigne c(copie, chemin);
        while (!c.Etape(-1)) {
        }
        sortie << QStringLiteral("« %1 » est remis en place dans « %2 ».").arg(copie, chemin) << Qt::endl;
        return 0;
    }
    // Le fichier actuel est gardé d'abord, même s'il est trop endommagé pour SQLite.
    bool lisible = true;
    QString garde;
    try {
        garde = Sauvegarder(chemin, QDate::currentDate(), false);
    } catch (const ErreurBD &) {
        lisible = false;
    }
    if (!lisible) {
        PreparerDossierSauvegardes(chemin);
        garde = ProchaineSauvegarde(chemin, QDate::currentDate());
        copierBrut(chemin, garde);
    }
    sortie << QStringLiteral("Le fichier actuel est gardé dans « %1 ».").arg(garde) << Qt::endl;
    if (lisible) {
        // Copie en ligne dans le fichier lui-même : un programme qui l'a ouvert voit le nouveau contenu.
        CopierBaseVers(copie, chemin);
    } else {
        const QString provisoire = CheminProvisoire(chemin, ::getpid()) + QStringLiteral(".db");
        RetirerFichierBase(provisoire);
        {
            CopieEnLigne c(copie, provisoire);
            while (!c.Etape(-1)) {
            }
        }
        if (::rename(QFile::encodeName(provisoire).constData(), QFile::encodeName(chemin).constData()) != 0) {
            RetirerFichierBase(provisoire);
            Refuser(QStringLiteral("« %1 » n'a pas pu être remplacé.").arg(chemin));
        }
    }
    sortie << QStringLiteral("« %1 » est remis en place dans « %2 ».").arg(copie, chemin) << Qt::endl;
    return 0;
}

// ---------------------------------------------------------------- commandes qui écrivent

// Les commandes qui modifient un fichier de données existant. Elles prennent le verrou du
// registre, celui que kesmar tient tant qu'il a le fichier ouvert : pendant ce temps elles
// refusent, et deux programmes n'écrivent jamais les mêmes chiffres chacun de son côté.
// Les commandes qui lisent, et celles qui créent un fichier neuf (creer, exemple), n'en ont
// pas besoin. Toute nouvelle commande qui écrit dans un fichier existant s'ajoute ici.
struct CommandeEcrivante {
    QStringList debut;  // les mots de la commande
    QString option;     // si non vide : la commande n'écrit qu'avec cette option
    int rang;           // le fichier écrit : rang parmi les arguments qui suivent, options à part
};

const CommandeEcrivante kCommandesEcrivantes[] = {
    {{QStringLiteral("compte"), QStringLiteral("ajouter")}, {}, 0},
    {{QStringLiteral("compte"), QStringLiteral("renommer")}, {}, 0},
    {{QStringLiteral("compte"), QStringLiteral("supprimer")}, {}, 0},
    {{QStringLiteral("categorie"), QStringLiteral("ajouter")}, {}, 0},
    {{QStringLiteral("categorie"), QStringLiteral("renommer")}, {}, 0},
    {{QStringLiteral("categorie"), QStringLiteral("supprimer")}, {}, 0},
    {{QStringLiteral("importer")}, {}, 1},    // importer ANCIEN.mdb FICHIER : la cible
    {{QStringLiteral("restaurer")}, {}, 1},   // restaurer COPIE FICHIER : le fichier remplacé
    {{QStringLiteral("verifier")}, QStringLiteral("--reparer"), 0},
    // À venir, au même format : releve (le fichier où le relevé est importé),
    // periodiques avec --enregistrer, compte rattacher.
};

// Le fichier qu'écrit la commande a, "" si elle n'écrit dans aucun fichier existant
// (ou si elle est mal écrite : elle le dira elle-même).
QString fichierEcrit(const QStringList &a) {
    for (const CommandeEcrivante &c : kCommandesEcrivantes) {
        if (a.size() < c.debut.size() || a.mid(0, c.debut.size()) != c.debut) continue;
        const QStringList reste = a.mid(c.debut.size());
        if (!c.option.isEmpty() && !reste.contains(c.option)) return QString();
        QStringList arguments;
        for (const QString &x : reste)
            if (!x.startsWith(QLatin1String("--"))) arguments << x;
        return c.rang < arguments.size() ? arguments[c.rang] : QString();
    }
    return QString();
}

// Prend le verrou du fichier que la commande écrit ; Refus si kesmar l'a ouvert. Le verrou
// est tenu jusqu'à la fin de la commande.
std::unique_ptr<VerrouRegistre> verrouillerSiEcriture(const QStringList &a) {
    const QString fichier = fichierEcrit(a);
    if (fichier.isEmpty()) return nullptr;
    auto verrou = std::make_unique<VerrouRegistre>(fichier);
    const QString nom = QFileInfo(fichier).fileName();
    // Une autre commande de l'outil finit vite : on l'attend un peu ; kesmar, lui, reste ouvert.
    auto etat = verrou->Prendre();
    if (etat == VerrouRegistre::Etat::Outil) etat = verrou->Prendre(2000);
    switch (etat) {
    case VerrouRegistre::Etat::Pris: return verrou;
    case VerrouRegistre::Etat::Programme:
        Refuser(QStringLiteral("« %1 » est ouvert dans kesmar ; rien n'a été écrit.").arg(nom));
    case VerrouRegistre::Etat::Outil:
        Refuser(QStringLiteral("« %1 » est en cours de modification par une autre commande de kesmar-base ; "
                               "rien n'a été écrit.")
                    .arg(nom));
    case VerrouRegistre::Etat::Impossible: break;
    }
    Refuser(QStringLiteral("Le verrou de « %1 » ne peut pas être créé dans « %2 » ; rien n'a été écrit.")
                .arg(nom, QFileInfo(verrou->chemin()).absolutePath()));
}

int executer(const QStringList &a, QTextStream &sortie, QTextStream &erreurs) {
    if (a.isEmpty()) {
        erreurs << kAide;
        return 2;
    }
    const QString cmd = a[0];
    const auto verrou = verrouillerSiEcriture(a);
    if (cmd == QLatin1String("--help") || cmd == QLatin1String("-h") || cmd == QLatin1String("aide")) {
        sortie << kAide;
        return 0;
    }
    if (cmd == QLatin1String("creer")) {
        exigerArguments(a, 2, QStringLiteral("creer FICHIER"));
        if (QFileInfo::exists(a[1]))
            Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(a[1]));
        CreerBase(a[1]);
        sortie << QStringLiteral("Fichier « %1 » créé.").arg(a[1]) << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("exemple")) {
        exigerArguments(a, 2, QStringLiteral("exemple FICHIER"));
        const int n = CreerExemple(a[1]);
        sortie << QStringLiteral("Fichier d'exemple « %1 » créé : 3 comptes, 6 catégories, %2 transactions.").arg(a[1]).arg(n)
               << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("verifier")) {
        QStringList reste = a.mid(1);
        const bool reparer = reste.removeAll(QStringLiteral("--reparer")) > 0;
        if (reste.size() != 1) Refuser(QStringLiteral("Usage : kesmar-base verifier [--reparer] FICHIER"), 2);
        const int problemes = Verifier(reste[0], reparer, sortie);
        if (problemes == 0) {
            sortie << QStringLiteral("Aucun problème.") << Qt::endl;
            return 0;
        }
        Refuser(QStringLiteral("Le fichier « %1 » a %2 (détail ci-dessus).")
                    .arg(reste[0], problemes > 1 ? QStringLiteral("%1 problèmes").arg(problemes) : QStringLiteral("1 problème")));
    }
    if (cmd == QLatin1String("comptes") || cmd == QLatin1String("categories")) {
        exigerArguments(a, 2, cmd + QStringLiteral(" FICHIER"));
        return lister(cmd == QLatin1String("comptes") ? kCompte : kCategorie, a[1], sortie);
    }
    if (cmd == kCompte.commande || cmd == kCategorie.commande) {
        const Genre &g = cmd == kCompte.commande ? kCompte : kCategorie;
        const QString action = a.size() >= 2 ? a[1] : QString();
        if (action == QLatin1String("ajouter")) {
            exigerArguments(a, 4, cmd + QStringLiteral(" ajouter FICHIER NOM"));
            return ajouter(g, a[2], a[3], sortie);
        }
        if (action == QLatin1String("renommer")) {
            exigerArguments(a, 5, cmd + QStringLiteral(" renommer FICHIER ID NOM"));
            return renommer(g, a[2], a[3], a[4], sortie);
        }
        if (action == QLatin1String("supprimer")) {
            exigerArguments(a, 4, cmd + QStringLiteral(" supprimer FICHIER ID"));
            return supprimer(g, a[2], a[3], sortie);
        }
        Refuser(QStringLiteral("Usage : kesmar-base %1 ajouter|renommer|supprimer FICHIER ...").arg(cmd), 2);
    }
    if (cmd == QLatin1String("exporter")) {
        if (a.size() != 2 && a.size() != 3) Refuser(QStringLiteral("Usage : kesmar-base exporter FICHIER [SORTIE.csv]"), 2);
        Exporter(a[1], a.size() == 3 ? a[2] : QString(), sortie);
        return 0;
    }
    if (cmd == QLatin1String("sauvegarder")) {
        exigerArguments(a, 2, QStringLiteral("sauvegarder FICHIER"));
        return sauvegarder(a[1], sortie);
    }
    if (cmd == QLatin1String("restaurer")) {
        exigerArguments(a, 3, QStringLiteral("restaurer COPIE FICHIER"));
        return restaurer(a[1], a[2], sortie);
    }
    if (cmd == QLatin1String("importer")) {
        exigerArguments(a, 3, QStringLiteral("importer ANCIEN.mdb FICHIER"));
        return Importer(a[1], a[2], sortie, erreurs);
    }
    Refuser(QStringLiteral("Commande inconnue « %1 » (voir kesmar-base --help).").arg(cmd), 2);
}

}  // namespace

int Executer(const QStringList &arguments, QTextStream &sortie, QTextStream &erreurs) {
    try {
        return executer(arguments, sortie, erreurs);
    } catch (const Refus &r) {
        sortie.flush();
        erreurs << r.phrase << Qt::endl;
        return r.code;
    } catch (const ErreurBD &e) {
        sortie.flush();
        erreurs << QStringLiteral("Échec : %1.").arg(ExpliquerErreur(e)) << Qt::endl;
        return 1;
    } catch (const std::exception &e) {
        sortie.flush();
        erreurs << QStringLiteral("Échec : %1.").arg(QString::fromLocal8Bit(e.what())) << Qt::endl;
        return 1;
    }
}

}  // namespace kesmar::outil
