// SPDX-License-Identifier: GPL-3.0-or-later
#include "importMdb.h"

#include "controles.h"
#include "ecritures.h"
#include "lectureEnfant.h"
#include "modBD.h"
#include "outil.h"
#include "regles.h"
#include "sauvegarde.h"
#include "schema.h"
#include "verification.h"

#include <QFileInfo>
#include <QLocale>

#include <algorithm>
#include <cmath>
#include <map>
#include <set>

#include <unistd.h>

namespace kesmar::outil {

namespace {

// ---------------------------------------------------------------- comparaison

QString cleCompte(const Valeur &id) {
    // Null gets a key of its own, so transactions with no account are added up together instead of
    // being left out of the comparison.
    if (id.estNull()) return QStringLiteral("Null");
    if (id.estReel()) {
        const double d = id.versDouble();
        // A whole real gives the same key as the integer: 3.0 and 3 both become "3", so an id that
        // changed storage type still finds its account. The bound stays below 2^53, where a double
        // holds whole numbers exactly and the cast cannot overflow. NaN fails the first test and
        // infinity the second; both go on to the text form.
        if (std::trunc(d) == d && std::fabs(d) < 9.0e15) return QString::number(static_cast<std::int64_t>(d));
    }
    return id.versTexte();
}

// Même valeur, aux conversions de SQLite près (un entier dans une colonne REAL devient réel…).
bool memeValeur(const Valeur &a, const Valeur &b) {
    // Null matches only Null, never 0 or an empty text. Settling it first means the conversions
    // below work on real values.
    if (a.estNull() || b.estNull()) return a.estNull() && b.estNull();
    const bool na = a.estEntier() || a.estReel(), nb = b.estEntier() || b.estReel();
    if (na && nb) {
        // Two integers are compared as integers because a double would merge large neighbours:
        // 9007199254740992 and 9007199254740993 become the same double.
        if (a.estEntier() && b.estEntier()) return a.versEntier() == b.versEntier();
        const double x = a.versDouble(), y = b.versDouble();
        // NaN differs from itself under ==, so a pair of NaN has to be accepted explicitly.
        return x == y || (std::isnan(x) && std::isnan(y));
    }
    if (!na && !nb) return a.versTexte() == b.versTexte();
    const Valeur &n = na ? a : b;
    const Valeur &t = na ? b : a;
    bool ok = false;
    // One side is a number and the other a text, as when column affinity stores the text "12" as
    // 12. The C locale makes the dot the decimal separator whatever the user's settings.
    const double d = QLocale::c().toDouble(t.versTexte().trimmed(), &ok);
    if (ok && d == n.versDouble()) return true;
    // A real stored as text may have lost digits, and reading it back then gives another double.
    // 1234.5678901234567 cut to 15 significant digits is "1234.56789012346": the numeric test
    // above fails, this one matches.
    return t.versTexte() == n.versTexte() || t.versTexte() == QString::number(n.versDouble(), 'g', 15);
}

bool memeCentime(double a, double b) {
    // Infinities, NaN and amounts beyond 1e15 are not rounded, since llround has no defined result
    // for what does not fit its integer type. They must be equal as they are, or both NaN.
    if (!std::isfinite(a) || !std::isfinite(b) || std::fabs(a) > 1.0e15 || std::fabs(b) > 1.0e15)
        return a == b || (std::isnan(a) && std::isnan(b));
    // Each sum is rounded to whole cents before comparing, which is not the same as a tolerance:
    // 10.001 and 10.004 both give 1000 and match, while 10.004 and 10.006 give 1000 and 1001 and
    // do not.
    return std::llround(a * 100.0) == std::llround(b * 100.0);
}

void ajouterAuCompte(std::map<QString, ChiffresCompte> &parCompte, const Valeur &idCompte, const Valeur &type,
                     const Valeur &montant) {
    // The entry is created before the type is looked at, so an account whose transactions are
    // neither deposits nor withdrawals still appears, with zero counts.
    ChiffresCompte &c = parCompte[cleCompte(idCompte)];
    c.idCompte = idCompte;
    if (!type.estTexte()) return;
    if (type.versTexte() == kDepot) {
        ++c.nbDepots;
        // A deposit without an amount is counted but adds nothing to the sum; withdrawals follow
        // the same rule. Counts and sums are therefore checked separately later.
        if (!montant.estNull()) c.depots += montant.versDouble();
    } else if (type.versTexte() == kRetrait) {
        ++c.nbRetraits;
        if (!montant.estNull()) c.retraits += montant.versDouble();
    }
}

QString texteCle(const Valeur &v) { return v.estNull() ? QStringLiteral("Null") : v.versTexte(); }

}  // namespace

// ---------------------------------------------------------------- écriture

BilanImport EcrireNouvelleBase(const AncienneBase &ancienne, const QString &cible,
                               const std::function<void(std::int64_t, std::int64_t)> &progression) {
    if (QFileInfo::exists(cible))
        Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(cible));
    if (!QFileInfo(QFileInfo(cible).absolutePath()).isDir())
        Refuser(QStringLiteral("Le dossier de « %1 » n'existe pas.").arg(cible));

    // All the key checks run on the data in memory, before the provisional file is created: a
    // refusal here leaves nothing to clean up.
    BilanImport bilan;
    // Les clés : des entiers, sans double ; la catégorie 0 voudrait dire « aucune catégorie ».
    const auto verifierCles = [](const std::vector<std::int64_t> &cles, const QString &quoi) {
        std::set<std::int64_t> vues;
        for (std::int64_t c : cles)
            if (!vues.insert(c).second)
                Refuser(QStringLiteral("L'ancien fichier a deux %1 de même clé (%2) : il ne peut pas être converti.")
                            .arg(quoi)
                            .arg(c));
    };
    std::vector<std::int64_t> cles;
    for (const auto &c : ancienne.comptes) {
        // The later steps call versEntier() on these ids, for the duplicate check and for the map
        // used in the second reading, so anything but an integer is refused here.
        if (!c.id.estEntier()) Refuser(QStringLiteral("L'ancien fichier a un compte sans id : il ne peut pas être converti."));
        cles.push_back(c.id.versEntier());
        if (c.nom.estNull())
            bilan.remarques << QStringLiteral("le compte d'id %1 n'avait pas de nom : il a un nom vide").arg(c.id.versEntier());
    }
    verifierCles(cles, QStringLiteral("comptes"));
    cles.clear();
    for (const auto &c : ancienne.categories) {
        if (!c.id.estEntier())
            Refuser(QStringLiteral("L'ancien fichier a une catégorie sans id : il ne peut pas être converti."));
        if (c.id.versEntier() == 0)
            Refuser(QStringLiteral("L'ancien fichier a une catégorie d'id 0 (« %1 »), qui voudrait dire « aucune catégorie » : "
                                   "changez son id avant de le convertir.")
                        .arg(c.nom.versTexte()));
        cles.push_back(c.id.versEntier());
        if (c.nom.estNull())
            bilan.remarques
                << QStringLiteral("la catégorie d'id %1 n'avait pas de nom : elle a un nom vide").arg(c.id.versEntier());
    }
    verifierCles(cles, QStringLiteral("catégories"));
    cles.clear();
    for (const auto &t : ancienne.transactions) {
        if (!t.index.estEntier())
            Refuser(QStringLiteral("L'ancien fichier a une transaction sans IndexTransaction : il ne peut pas être converti."));
        cles.push_back(t.index.versEntier());
    }
    verifierCles(cles, QStringLiteral("transactions"));

    // Dans l'ordre des clés, des deux côtés : les sommes s'additionnent dans le même ordre.
    std::vector<const AncienneTransaction *> ordre;
    // The vector holds pointers into ancienne.transactions, which avoids copying the texts. They
    // stay valid because ancienne is const here and outlives the function's work.
    ordre.reserve(ancienne.transactions.size());
    for (const auto &t : ancienne.transactions) ordre.push_back(&t);
    // The keys were checked above as integers without duplicates, so this order is unique and does
    // not depend on the order in which the old file gave its rows.
    std::sort(ordre.begin(), ordre.end(), [](const AncienneTransaction *x, const AncienneTransaction *y) {
        return x->index.versEntier() < y->index.versEntier();
    });

    // The process number goes into the provisional name, so two conversions running at once
    // towards the same target do not write to the same file.
    const QString provisoire = CheminProvisoire(cible, ::getpid());
    RetirerProvisoiresAbandonnes(QFileInfo(cible).absolutePath(), QFileInfo(cible).fileName());
    RetirerFichierBase(provisoire);
    try {
        CreerBase(provisoire);
        Base base(provisoire);
        // Read from the connection that does the writing, because durability settings can belong
        // to a connection and not to the file.
        bilan.reglages = LireReglagesDurabilite(base);
        {
            // This block ends the write transaction before the second connection is opened: rows
            // not yet committed would be invisible to it.
            TransactionBD tr(base);
            for (auto [table, entrees] : {std::pair{QStringLiteral("Compte"), &ancienne.comptes},
                                          std::pair{QStringLiteral("Categorie"), &ancienne.categories}}) {
                AjoutEntree ins(base, table);
                // A missing name is written as an empty text. The second reading makes the same
                // substitution when it builds its expected values; changing one without the other
                // would make the comparison fail.
                for (const auto &e : *entrees) ins.ajouter(e.id, e.nom.estNull() ? Valeur(QStringLiteral("")) : e.nom);
            }
            AjoutTransaction ins(base, true);
            // Each transaction counts twice, once written and once read back. With 1000
            // transactions the total is 2000: writing reports 1 to 1000, reading back 1001 to
            // 2000.
            const auto total = static_cast<std::int64_t>(2 * ordre.size());
            std::int64_t faites = 0;
            for (const AncienneTransaction *t : ordre) {
                ins.ajouter({t->date, t->details, t->type, t->montant, t->idCompte, t->idCategorie}, t->index);
                if (progression) progression(++faites, total);
            }
            tr.valider();
        }

        // Relecture : chaque ligne doit être celle de l'ancien fichier. Une autre connexion relit
        // le disque lui-même, et non les pages gardées en mémoire par celle qui vient d'écrire.
        Base relue(provisoire);
        // Refuser throws, so ecart never returns. The callers below rely on this when they go on
        // to use an iterator or an index that has just been tested.
        const auto ecart = [&](const QString &quoi) {
            Refuser(QStringLiteral("La relecture du nouveau fichier ne donne pas l'ancien contenu (%1) : rien n'est écrit.").arg(quoi));
        };
        for (auto [table, entrees] : {std::pair{QStringLiteral("Compte"), &ancienne.comptes},
                                      std::pair{QStringLiteral("Categorie"), &ancienne.categories}}) {
            std::map<std::int64_t, Valeur> attendus;
            // Indexed by id, so the comparison does not depend on the order in which the table is
            // read.
            for (const auto &e : *entrees) attendus[e.id.versEntier()] = e.nom.estNull() ? Valeur(QStringLiteral("")) : e.nom;
            std::size_t n = 0;
            const QString nomTable = table;  // clang 14 ne capture pas une liaison structurée
            ParcourirEntrees(relue, nomTable, [&](const Instruction &lire) {
                ++n;
                const auto it = attendus.find(lire.entier(0));
                if (it == attendus.end() || !memeValeur(it->second, lire.colonne(1)))
                    ecart(QStringLiteral("table %1, id %2").arg(nomTable).arg(lire.entier(0)));
            });
            // An unknown id is caught during the reading; a row that is missing shows only here,
            // in the count.
            if (n != attendus.size()) ecart(QStringLiteral("nombre de lignes de la table %1").arg(table));
        }
        std::map<QString, ChiffresCompte> anciens, nouveaux;
        {
            std::size_t n = 0;
            ParcourirTransactions(relue, [&](const Instruction &lire) {
                // Tested before the access below: one row too many in the new file would otherwise
                // read past the end of ordre.
                if (n >= ordre.size()) ecart(QStringLiteral("nombre de transactions"));
                const AncienneTransaction &t = *ordre[n++];
                // Same order as the columns of the row read, the key first. The insertion above
                // takes the key last, so the two lists cannot be copied from one another.
                const Valeur *champs[] = {&t.index, &t.date, &t.details, &t.type, &t.montant, &t.idCompte, &t.idCategorie};
                for (int k = 0; k < 7; ++k)
                    if (!memeValeur(*champs[k], lire.colonne(k)))
                        ecart(QStringLiteral("transaction %1, colonne %2").arg(t.index.versEntier()).arg(lire.nomColonne(k)));
                // Columns 5, 3 and 4 are the account, the type and the amount, in the order
                // ajouterAuCompte expects.
                ajouterAuCompte(nouveaux, lire.colonne(5), lire.colonne(3), lire.colonne(4));
                if (progression) progression(static_cast<std::int64_t>(ordre.size() + n), static_cast<std::int64_t>(2 * ordre.size()));
            });
            if (n != ordre.size()) ecart(QStringLiteral("nombre de transactions"));
        }
        // Added up in key order, like the new rows: floating-point sums depend on the order of the
        // additions.
        for (const AncienneTransaction *t : ordre) ajouterAuCompte(anciens, t->idCompte, t->type, t->montant);

        // Par compte : nombres exacts, sommes au centime près.
        std::map<QString, QString> noms;
        for (const auto &c : ancienne.comptes) noms[cleCompte(c.id)] = c.nom.versTexte();
        for (auto &[cle, ancien] : anciens) {
            // The [] operator creates a zero entry when the new file lacks this account, so any
            // deposit or withdrawal counted on the old side makes the test below fail.
            const ChiffresCompte &nouveau = nouveaux[cle];
            if (ancien.nbDepots != nouveau.nbDepots || ancien.nbRetraits != nouveau.nbRetraits ||
                !memeCentime(ancien.depots, nouveau.depots) || !memeCentime(ancien.retraits, nouveau.retraits))
                Refuser(QStringLiteral("Les chiffres du compte %1 ne sont pas les mêmes dans l'ancien et le nouveau fichier : "
                                       "rien n'est écrit.")
                            .arg(cle));
            // A transaction may name an account that is not in Compte. It is kept in the report
            // with existe false and an empty name, and is not a reason to refuse.
            ancien.existe = noms.count(cle) > 0;
            if (ancien.existe) ancien.nom = noms[cle];
        }
        // After the loop, nouveaux holds every key of anciens, so a different size means an
        // account found only in the new file.
        if (nouveaux.size() != anciens.size()) ecart(QStringLiteral("comptes des transactions"));
        // Les comptes sans transaction figurent aussi au bilan.
        for (const auto &c : ancienne.comptes)
            if (!anciens.count(cleCompte(c.id))) anciens[cleCompte(c.id)] = ChiffresCompte{c.id, c.nom.versTexte(), true};
        for (auto &[cle, c] : anciens) bilan.comptes.push_back(c);
        std::sort(bilan.comptes.begin(), bilan.comptes.end(), [](const ChiffresCompte &x, const ChiffresCompte &y) {
            if (x.idCompte.estEntier() && y.idCompte.estEntier()) return x.idCompte.versEntier() < y.idCompte.versEntier();
            return cleCompte(x.idCompte) < cleCompte(y.idCompte);
        });
    } catch (...) {
        // Both connections were local to the try block and are already destroyed here, so the file
        // is removed after they are gone. The exception then goes on unchanged to the caller.
        RetirerFichierBase(provisoire);
        throw;
    }
    try {
        // The target's name is first used here, once all comparisons have passed and the
        // connections are out of scope. If publishing fails, the provisional file is removed too.
        PublierFichier(provisoire, cible);
    } catch (...) {
        RetirerFichierBase(provisoire);
        throw;
    }
    return bilan;
}

// ---------------------------------------------------------------- commande

int Importer(const QString &ancien, const QString &cible, QTextStream &sortie, QTextStream &erreurs) {
    // La cible d'abord : un refus ne doit rien coûter.
    if (QFileInfo::exists(cible))
        Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(cible));

    // Les gros fichiers disent où ils en sont (ce que montre aussi la fenêtre de conversion).
    constexpr std::int64_t kGrosFichier = 2000;
    // Starts at -1, a value no percentage takes, so that 0 % is shown too.
    int dernier = -1;
    const auto montrer = [&](int pourcent) {
        // Many transactions fall on the same percentage; only a change writes a line. Qt::endl
        // also flushes, so a program reading this stream gets each line at once.
        if (pourcent == dernier) return;
        dernier = pourcent;
        erreurs << kProgression << pourcent << QStringLiteral(" %") << Qt::endl;
    };
    // Lu dans un enfant : ce que libmdb fait d'un fichier abîmé ne peut pas arrêter l'outil.
    // Lecture jusqu'à 60 %, écriture et relecture ensuite.
    const AncienneBase a = LireAncienneBaseDansEnfant(ancien, [&](int p) { montrer(p * 60 / 100); });
    // This threshold silences only the writing and reading back: 1999 transactions show nothing
    // for that phase, 2000 do. Progress from the child is shown whatever the size.
    const bool gros = static_cast<std::int64_t>(a.transactions.size()) >= kGrosFichier;
    const BilanImport bilan = EcrireNouvelleBase(a, cible, [&](std::int64_t faites, std::int64_t total) {
        // The last 40 % covers both passes. With 5000 transactions the total is 10000: the end of
        // writing gives 60 + 5000 * 40 / 10000 = 80, the end of reading back 100.
        if (gros) montrer(60 + static_cast<int>(faites * 40 / std::max<std::int64_t>(total, 1)));
    });
    // Writes nothing more if the last step already gave 100, since montrer drops a repeated value.
    if (gros) montrer(100);

    sortie << QStringLiteral("« %1 » (%2) converti en « %3 » : %4 comptes, %5 catégories, %6 transactions.")
                  .arg(ancien, a.format, cible)
                  .arg(a.comptes.size())
                  .arg(a.categories.size())
                  .arg(a.transactions.size())
           << Qt::endl;
    sortie << QStringLiteral("Chiffres de chaque compte, les mêmes dans l'ancien et le nouveau fichier :") << Qt::endl;
    for (const ChiffresCompte &c : bilan.comptes) {
        const QString qui = c.existe ? QStringLiteral("compte %1 « %2 »").arg(texteCle(c.idCompte), c.nom)
                                     : QStringLiteral("compte %1 (absent de la table Compte)").arg(texteCle(c.idCompte));
        // The sums are shown with two decimals, the precision at which they were compared.
        sortie << QStringLiteral("  %1 : dépôts %2, total %3 ; retraits %4, total %5")
                      .arg(qui)
                      .arg(c.nbDepots)
                      .arg(QString::number(c.depots, 'f', 2))
                      .arg(c.nbRetraits)
                      .arg(QString::number(c.retraits, 'f', 2))
               << Qt::endl;
    }
    for (const QString &r : bilan.remarques) sortie << QStringLiteral("Remarque : ") << r << u'.' << Qt::endl;
    if (a.heuresIgnorees > 0)
        sortie << QStringLiteral("Remarque : %1 dates portaient aussi une heure ; seul le jour est gardé.").arg(a.heuresIgnorees)
               << Qt::endl;

    // Le nouveau fichier est en place et relu : la conversion a réussi. La recherche qui suit
    // n'est qu'un compte rendu ; si elle échoue, elle ne doit pas faire croire à un échec.
    decltype(ChercherDefauts(std::declval<Base &>())) defauts;
    // Only ErreurBD and Refus become a remark; another exception would still leave the function,
    // with the new file already in place.
    try {
        Base base(cible);
        defauts = ChercherDefauts(base);
    } catch (const ErreurBD &e) {
        sortie << QStringLiteral("Remarque : les transactions que le programme ne peut pas montrer n'ont pas pu "
                                 "être recherchées (%1) ; « kesmar-base verifier » le refera.")
                      .arg(ExpliquerErreur(e))
               << Qt::endl;
    } catch (const Refus &r) {
        sortie << QStringLiteral("Remarque : les transactions que le programme ne peut pas montrer n'ont pas pu "
                                 "être recherchées (%1) ; « kesmar-base verifier » le refera.")
                      .arg(r.phrase())
               << Qt::endl;
    }
    if (!defauts.empty()) {
        sortie << QStringLiteral("Transactions que le programme ne peut pas montrer telles qu'elles sont, "
                                 "reprises sans changement :")
               << Qt::endl;
        EcrireDefauts(defauts, sortie, QStringLiteral("  "));
    }
    // Zero even when defects were listed or could not be searched for. A failed conversion never
    // gets here: it leaves by an exception.
    return 0;
}

}  // namespace kesmar::outil
