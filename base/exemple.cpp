// SPDX-License-Identifier: GPL-3.0-or-later
#include "exemple.h"

#include "ecritures.h"
#include "outil.h"
#include "regles.h"
#include "sauvegarde.h"
#include "schema.h"
#include "sqlite.h"

#include <QFileInfo>
#include <QLocale>

namespace kesmar::outil {

// Builds a sample register whose contents depend only on the date given: amounts come from the
// month offset k, not from chance. Accounts and categories go in first, because the transactions
// refer to their ids. The loop then runs from the oldest month to the current one, and everything
// is committed at once. On an exception after the base is created, the file is removed and the
// exception goes on to the caller.
int CreerExemple(const QString &chemin, const QDate &aujourdhui) {
    if (QFileInfo::exists(chemin))
        Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas modifié.").arg(chemin));
    // These values must follow the order of the two lists below, since ids are given as position
    // plus one: epargne = 2 is the second account.
    enum { cheques = 1, epargne = 2, carte = 3 };
    enum { aucune = 0, epicerie = 1, loyer = 2, salaire = 3, transport = 4, sante = 5, loisirs = 6 };
    const QStringList comptes = {QStringLiteral("Compte chèques"), QStringLiteral("Épargne"),
                                 QStringLiteral("Carte de crédit")};
    const QStringList categories = {QStringLiteral("Épicerie"), QStringLiteral("Loyer"), QStringLiteral("Salaire"),
                                    QStringLiteral("Transport"), QStringLiteral("Santé"), QStringLiteral("Loisirs")};
    int n = 0;
    CreerBase(chemin);
    try {
        Base base(chemin);
        TransactionBD tr(base);
        for (auto [table, noms] : {std::pair{QStringLiteral("Compte"), &comptes}, std::pair{QStringLiteral("Categorie"), &categories}}) {
            AjoutEntree ins(base, table);
            for (int k = 0; k < noms->size(); ++k) ins.ajouter(std::int64_t(k + 1), noms->at(k));
        }
        AjoutTransaction ins(base);
        const QDate premierDuMois(aujourdhui.year(), aujourdhui.month(), 1);
        const auto ajouter = [&](const QDate &jour, const QString &details, const QString &type, double montant, int compte,
                                 int categorie) {
            // Only the current month (k = 0) can reach past aujourdhui. On the 10th, the salary of
            // the 2nd is kept, while the groceries of the 15th are neither written nor counted.
            if (jour > aujourdhui) return;
            ins.ajouter({DateDuJour(jour), details, type, montant, std::int64_t(compte),
                         categorie == aucune ? Valeur() : Valeur(std::int64_t(categorie))});
            ++n;
        };
        for (int k = 25; k >= 0; --k) {
            const QDate mois = premierDuMois.addMonths(-k);
            const QString nomMois = QLocale(QLocale::French).monthName(mois.month());
            if (k % 2 == 0) {
                ajouter(mois.addDays(1), QStringLiteral("Salaire de %1").arg(nomMois), kDepot, k < 12 ? 2460.0 : 2380.5,
                        cheques, salaire);
                // k is even here, so cents are .00 or .50: k = 2 gives 60 + 74 + 0.50 = 134.50.
                ajouter(mois.addDays(14), QStringLiteral("Épicerie du marché"), kRetrait, 60 + (k * 37) % 90 + (k % 4) * 0.25,
                        cheques, epicerie);
            } else {
                ajouter(mois, QStringLiteral("Loyer de l'appartement"), kRetrait, k < 12 ? 760.0 : 725.0, cheques, loyer);
                ajouter(mois.addDays(19), QStringLiteral("Métro, autobus"), kRetrait, 2.75 * (8 + k % 5), cheques, transport);
            }
            if (k % 6 == 0) {
                ajouter(mois.addDays(24), QStringLiteral("Virement vers l'épargne"), kRetrait, 200, cheques, aucune);
                ajouter(mois.addDays(24), QStringLiteral("Virement du compte chèques"), kDepot, 200, epargne, aucune);
            }
            // True for k = 19, 11 and 3; the details hold a line break, quotes and accents.
            if (k % 8 == 3)
                ajouter(mois.addDays(8), QStringLiteral("Pharmacie « Bien-Être »\nordonnance du médecin"), kRetrait,
                        23.4 + k, carte, sante);
            if (k % 5 == 2) ajouter(mois.addDays(11), QStringLiteral("Cinéma, deux places"), kRetrait, 27, carte, loisirs);
            if (k == 4) ajouter(mois.addDays(12), QString(), kDepot, 0.1, epargne, aucune);
        }
        tr.valider();
    } catch (...) {
        // Unwinding has already destroyed tr and base, so the file is removed after they are gone.
        RetirerFichierBase(chemin);
        throw;
    }
    return n;
}

}  // namespace kesmar::outil
