#pragma once
// A port on a filter's icon: the output ("Parent", bottom edge) or an input ("Child1" to
// "Child3", top edge).
#include "graph/modCode.h"

#include <string>
#include <vector>

namespace tov {

class clsFilter;
class clsParameter;
class clsConnection;

class clsConnector {
public:
    clsConnector(clsFilter& filter, std::string connectType, clsParameter* parameter = nullptr,
                 bool isOptional = false);

    const std::string& ConnectType() const { return connectType_; }
    clsFilter& Filter() const { return *filter_; }
    clsParameter* Parameter() const { return parameter_; }
    bool IsOptional() const { return isOptional_; }
    bool IsParent() const { return connectType_ == "Parent"; }

    // Centre of the hot spot on the canvas, pixels; follows the icon.
    int HotSpotX() const;
    int HotSpotY() const;
    // Strictly inside the 16 by 8 pixel hot spot.
    bool CanConnect(int x, int y) const;
    ColorValue MarkColor() const;

    // An input's connection, kept by the graph manager; an output's first one.
    clsConnection* Connection() const { return connection_; }
    // The filter at the other end of that connection, or null.
    clsFilter* Target() const { return target_; }
    void SetConnection(clsConnection* connection, clsFilter* target) {
        connection_ = connection;
        target_ = target;
    }
    // An output feeds any number of inputs: its connections in the order they were made.
    const std::vector<clsConnection*>& Links() const { return links_; }
    void AddLink(clsConnection& connection);
    void RemoveLink(const clsConnection& connection);

private:
    clsFilter* filter_;
    std::string connectType_;
    clsParameter* parameter_;
    bool isOptional_;
    int offsetX_ = 0;
    int offsetY_ = 0;
    clsConnection* connection_ = nullptr;
    clsFilter* target_ = nullptr;
    std::vector<clsConnection*> links_;
};

} // namespace tov
