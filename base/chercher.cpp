// SPDX-License-Identifier: GPL-3.0-or-later
#include "chercher.h"

#include "montants.h"
#include "outil.h"
#include "recherche.h"

#include <limits>

namespace kesmar::outil {

const char *const kAideChercher =
    "Usage : kesmar-base chercher FICHIER [MOTS...] [--montant X|X..Y] [--du AAAA-MM-JJ]\n"
    "                             [--au AAAA-MM-JJ] [--compte ID] [--categorie ID|aucune]\n"
    "Cherche dans toutes les transactions du fichier, toutes années confondues, comme la fenêtre\n"
    "« Rechercher… » du programme. Le fichier n'est pas modifié.\n"
    "\n"
    "  MOTS                   chaque mot doit être dans les détails, dans n'importe quel ordre ;\n"
    "                         la casse et les accents ne comptent pas, la ponctuation tapée compte :\n"
    "                         un mot de trois caractères ou plus est cherché n'importe où (marche et\n"
    "                         arché trouvent Supermarché, 10% trouve « remise de 10% »), un mot d'un\n"
    "                         ou deux caractères au début d'un mot des détails (n° trouve « n° 12 »)\n"
    "  --montant X            un montant exact (12.50 ou 12,50 selon la langue)\n"
    "  --montant X..Y         un intervalle, bornes comprises (« 100..250 » ; « 100.. » : au moins 100)\n"
    "  --du AAAA-MM-JJ        à partir de cette date\n"
    "  --au AAAA-MM-JJ        jusqu'à cette date (une transaction sans date valide n'est alors pas\n"
    "                         retenue)\n"
    "  --compte ID            un seul compte (voir kesmar-base comptes FICHIER)\n"
    "  --categorie ID|aucune  une seule catégorie, ou les transactions sans catégorie\n"
    "\n"
    "Une ligne par transaction, la plus récente d'abord (celles sans date valide à la fin), champs\n"
    "séparés par des tabulations : clé, date, compte, type, montant, détails. La dernière ligne\n"
    "donne le nombre de transactions et leur total (dépôts moins retraits).\n";

namespace {

std::int64_t entier32(const QString &option, const QString &texte) {
    bool ok = false;
    const qlonglong n = texte.trimmed().toLongLong(&ok);
    if (!ok || n < std::numeric_limits<std::int32_t>::min() || n > std::numeric_limits<std::int32_t>::max())
        Refuser(QStringLiteral("%1 : « %2 » n'est pas un id (un nombre entier).").arg(option, texte), 2);
    return n;
}

QString texteChamp(const Valeur &v) {
    QString t = v.estReel() ? TexteExact(v.versDouble()) : v.versTexte();
    // Une ligne par transaction : les sauts de ligne et tabulations des détails sont remplacés.
    t.replace(QStringLiteral("\r\n"), QStringLiteral(" ↵ "));
    t.replace(u'\n', QStringLiteral(" ↵ "));
    t.replace(u'\r', QStringLiteral(" ↵ "));
    t.replace(u'\t', u' ');
    return t;
}

}  // namespace

int Chercher(const QStringList &a, QTextStream &sortie) {
    if (a.contains(QStringLiteral("--help")) || a.contains(QStringLiteral("-h"))) {
        sortie << kAideChercher;
        return 0;
    }
    if (a.isEmpty()) Refuser(QStringLiteral("Usage : kesmar-base chercher FICHIER [MOTS...] [options] (voir --help)"), 2);
    const QString chemin = a[0];
    CriteresRecherche c;
    QStringList mots;
    for (qsizetype k = 1; k < a.size(); ++k) {
        const QString &x = a[k];
        if (!x.startsWith(QLatin1String("--"))) {
            mots << x;
            continue;
        }
        if (k + 1 >= a.size()) Refuser(QStringLiteral("L'option %1 demande une valeur (voir --help).").arg(x), 2);
        const QString valeur = a[++k];
        if (x == QLatin1String("--montant")) c.montant = valeur;
        else if (x == QLatin1String("--du")) c.du = valeur;
        else if (x == QLatin1String("--au")) c.au = valeur;
        else if (x == QLatin1String("--compte")) c.idCompte = static_cast<int>(entier32(x, valeur));
        else if (x == QLatin1String("--categorie"))
            c.idCategorie = valeur == QLatin1String("aucune") ? 0 : static_cast<int>(entier32(x, valeur));
        else Refuser(QStringLiteral("Option inconnue « %1 » (voir kesmar-base chercher --help).").arg(x), 2);
    }
    c.mots = mots.join(u' ');

    auto bd = OuvrirFichier(chemin);
    const ResultatRecherche r = Rechercher(bd->base(), c, 0);
    if (!r.erreurSaisie.isEmpty()) Refuser(r.erreurSaisie + u'.', 2);
    if (r.sansCritere)
        Refuser(QStringLiteral("Rien à chercher : donnez des mots ou une option (voir kesmar-base chercher --help)."), 2);
    for (const LigneRecherche &l : r.lignes) {
        sortie << l.indexTransaction << u'\t' << texteChamp(l.date) << u'\t' << TexteCompteRecherche(r, l) << u'\t'
               << texteChamp(l.type) << u'\t' << texteChamp(l.montant) << u'\t' << texteChamp(l.details) << u'\n';
    }
    sortie << TexteNombreTrouvees(r.nombre) << QStringLiteral(", total : ")
           << (r.totalValide ? TexteMontant(r.total) : QStringLiteral("hors des limites du calcul")) << Qt::endl;
    return 0;
}

}  // namespace kesmar::outil
