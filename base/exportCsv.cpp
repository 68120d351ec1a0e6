// SPDX-License-Identifier: GPL-3.0-or-later
#include "exportCsv.h"

#include "outil.h"
#include "sauvegarde.h"
#include "sqlite.h"

#include <QFile>
#include <QFileInfo>

#include <unistd.h>

namespace kesmar::outil {

namespace {

QString texteChamp(const Valeur &v) {
    if (v.estNull()) return QString();
    if (v.estReel()) return TexteExact(v.versDouble());
    return v.versTexte();
}

}  // namespace

QString ChampCsv(const QString &texte) {
    if (!texte.contains(u',') && !texte.contains(u'"') && !texte.contains(u'\n') && !texte.contains(u'\r'))
        return texte;
    QString r = texte;
    r.replace(QStringLiteral("\""), QStringLiteral("\"\""));
    return u'"' + r + u'"';
}

int EcrireCsv(Base &base, QTextStream &sortie) {
    static const QString finLigne = QStringLiteral("\r\n");
    sortie << QStringLiteral("Numéro,Date,Compte,Catégorie,Type,Montant,Détails,idCompte,idCategorie") << finLigne;
    // Sous-requêtes plutôt que jointures : un id en double dans Compte ne double pas la ligne,
    // et une transaction sans compte est exportée quand même.
    Instruction i(base, QStringLiteral(
                            "SELECT t.IndexTransaction, t.DateTransaction, "
                            "(SELECT nom FROM Compte WHERE Compte.id = t.idCompte LIMIT 1), "
                            "(SELECT nom FROM Categorie WHERE Categorie.id = t.idCategorie LIMIT 1), "
                            "t.TypeTransaction, t.MontantTransaction, t.DetailsTransaction, t.idCompte, t.idCategorie "
                            "FROM Transactions AS t ORDER BY t.DateTransaction, t.IndexTransaction"));
    int n = 0;
    while (i.step()) {
        QStringList champs;
        for (int c = 0; c < 9; ++c) champs << ChampCsv(texteChamp(i.colonne(c)));
        sortie << champs.join(u',') << finLigne;
        ++n;
    }
    sortie.flush();
    return n;
}

int Exporter(const QString &chemin, const QString &fichierCsv, QTextStream &sortie) {
    auto bd = OuvrirFichier(chemin);
    if (fichierCsv.isEmpty()) return EcrireCsv(bd->base(), sortie);

    if (QFileInfo::exists(fichierCsv))
        Refuser(QStringLiteral("Le fichier « %1 » existe déjà : il n'est pas remplacé.").arg(fichierCsv));
    const QString provisoire = CheminProvisoire(fichierCsv, ::getpid());
    QFile::remove(provisoire);
    int n = 0;
    try {
        CreerFichierPrive(provisoire);
        QFile fichier(provisoire);
        if (!fichier.open(QIODevice::WriteOnly | QIODevice::Truncate))
            Refuser(QStringLiteral("Le fichier « %1 » ne peut pas être écrit : %2.").arg(fichierCsv, fichier.errorString()));
        {
            QTextStream flux(&fichier);
            flux.setEncoding(QStringConverter::Utf8);
            n = EcrireCsv(bd->base(), flux);
            if (flux.status() != QTextStream::Ok)
                Refuser(QStringLiteral("Le fichier « %1 » n'a pas pu être écrit en entier.").arg(fichierCsv));
        }
        if (!fichier.flush() || ::fsync(fichier.handle()) != 0)
            Refuser(QStringLiteral("Le fichier « %1 » n'a pas pu être écrit en entier.").arg(fichierCsv));
        fichier.close();
        PublierFichier(provisoire, fichierCsv);
    } catch (...) {
        QFile::remove(provisoire);
        throw;
    }
    sortie << QStringLiteral("%1 transactions écrites dans « %2 ».").arg(n).arg(fichierCsv) << Qt::endl;
    return n;
}

}  // namespace kesmar::outil
