#include "commandes.h"

#include "schema.h"
#include "sqlite.h"
#include "modBD.h"

#include <QFileInfo>

namespace kesmar::outil {

namespace {

// Erreur d'utilisation ou refus : une phrase, code de sortie non nul.
struct Refus {
    QString phrase;
    int code = 1;
};

const char *const kAide =
    "Usage : kesmar-base COMMANDE ...\n"
    "Outil du fichier de données de kesmar.\n"
    "\n"
    "  creer FICHIER                      crée un nouveau fichier de données\n"
    "  compte ajouter FICHIER NOM         ajoute un compte et affiche son id\n"
    "  categorie ajouter FICHIER NOM      ajoute une catégorie et affiche son id\n"
    "  --help                             affiche cette aide\n";

void exigerArguments(const QStringList &a, int n, const QString &usage) {
    if (a.size() != n) throw Refus{QStringLiteral("Usage : kesmar-base %1").arg(usage), 2};
}

// Ouvre un fichier de données existant, tables vérifiées.
std::unique_ptr<ModBD> ouvrir(const QString &chemin) {
    auto bd = std::make_unique<ModBD>(chemin);
    if (!bd->OuvrirBase())
        throw Refus{QStringLiteral("Le fichier « %1 » ne peut pas être ouvert : %2.")
                        .arg(chemin, bd->derniereErreur.section(QStringLiteral("-->"), 1))};
    return bd;
}

int ajouterEntree(const QString &table, const QString &chemin, const QString &nomBrut, QTextStream &sortie) {
    const QString nom = nomBrut.trimmed();
    if (nom.isEmpty()) throw Refus{QStringLiteral("Le nom ne peut pas être vide.")};
    auto bd = ouvrir(chemin);
    Base &base = bd->base();
    TransactionBD tr(base);
    Instruction pris(base, QStringLiteral("SELECT id FROM %1 WHERE nom = ?1 COLLATE NOCASE OR lower(nom) = lower(?1)").arg(table));
    pris.bind(1, nom);
    if (pris.step())
        throw Refus{QStringLiteral("Le nom « %1 » est déjà pris (id %2).").arg(nom).arg(pris.entier(0))};
    // Le prochain id libre ; jamais 0, qui veut dire « aucune catégorie ».
    Instruction max(base, QStringLiteral("SELECT COALESCE(MAX(id), 0) FROM %1").arg(table));
    max.step();
    const std::int64_t id = std::max<std::int64_t>(max.entier(0), 0) + 1;
    Instruction ins(base, QStringLiteral("INSERT INTO %1 (id, nom) VALUES (?, ?)").arg(table));
    ins.bind(1, id);
    ins.bind(2, nom);
    ins.executer();
    tr.valider();
    sortie << id << Qt::endl;
    return 0;
}

int executer(const QStringList &a, QTextStream &sortie) {
    if (a.isEmpty() || a[0] == QLatin1String("--help") || a[0] == QLatin1String("-h") ||
        a[0] == QLatin1String("aide")) {
        sortie << kAide;
        return a.isEmpty() ? 2 : 0;
    }
    const QString cmd = a[0];
    if (cmd == QLatin1String("creer")) {
        exigerArguments(a, 2, QStringLiteral("creer FICHIER"));
        if (QFileInfo::exists(a[1]))
            throw Refus{QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(a[1])};
        CreerBase(a[1]);
        sortie << QStringLiteral("Fichier « %1 » créé.").arg(a[1]) << Qt::endl;
        return 0;
    }
    if (cmd == QLatin1String("compte") || cmd == QLatin1String("categorie")) {
        const QString table = cmd == QLatin1String("compte") ? QStringLiteral("Compte") : QStringLiteral("Categorie");
        if (a.size() >= 2 && a[1] == QLatin1String("ajouter")) {
            exigerArguments(a, 4, cmd + QStringLiteral(" ajouter FICHIER NOM"));
            return ajouterEntree(table, a[2], a[3], sortie);
        }
        throw Refus{QStringLiteral("Usage : kesmar-base %1 ajouter FICHIER NOM").arg(cmd), 2};
    }
    throw Refus{QStringLiteral("Commande inconnue « %1 » (voir kesmar-base --help).").arg(cmd), 2};
}

}  // namespace

int Executer(const QStringList &arguments, QTextStream &sortie, QTextStream &erreurs) {
    try {
        return executer(arguments, sortie);
    } catch (const Refus &r) {
        erreurs << r.phrase << Qt::endl;
        return r.code;
    } catch (const ErreurBD &e) {
        erreurs << QStringLiteral("Échec : %1.").arg(ExpliquerErreur(e)) << Qt::endl;
        return 1;
    }
}

}  // namespace kesmar::outil
